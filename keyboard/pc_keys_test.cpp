// Tests of the PC keyboard table: each key once, and the pairs it gives
// against the pairs written out by family in tests/support.
#include "keyboard/pc_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/expected_pc_pairs.h"

namespace zorvik {
namespace {

PcKeyState StateOf(const testing::HeldKeys& held) {
  return {held.shift, held.ctrl, held.alt, held.caps_lock, held.num_lock};
}

TEST(PcKeys, EachKeyOnceByItsCode) {
  std::set<std::pair<uint8_t, uint8_t>> codes;
  for (const PcKey& key : kPcKeys) {
    EXPECT_TRUE(codes.emplace(key.make_code, key.prefix).second)
        << key.name << ": make code " << int{key.make_code} << " twice";
    ASSERT_NE(key.name, nullptr);
    EXPECT_EQ(FindPcKey(key.make_code, key.prefix), &key) << key.name;
    EXPECT_TRUE(key.prefix == kPrefixNone || key.prefix == kPrefixE0 || key.prefix == kPrefixE1)
        << key.name;
  }
  EXPECT_EQ(FindPcKey(0x00), nullptr);
  EXPECT_EQ(FindPcKey(0x54), nullptr) << "SysRq is Print Screen with Alt, no key of its own";
  EXPECT_EQ(FindPcKey(0x01, kPrefixE0), nullptr);
}

TEST(PcKeys, PairsOfEveryFamily) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    const PcKey* key = FindPcKey(row.make_code, row.extended ? kPrefixE0 : kPrefixNone);
    ASSERT_NE(key, nullptr) << row.name;
    EXPECT_EQ(PcKeystroke(*key, StateOf(row.held)), row.pair)
        << row.name << " (" << key->name << ")";
  }
}

// Every translation of the reader's table is the pair of some key in some
// state, and the expected rows reach each one: the break (scan code 0)
// aside, 121 of them, and but the one between Alt-Left and Alt-Right (9Ch),
// which no PC key gives: Alt with the keypad centre is a digit of the
// Alt-keypad entry.
constexpr int kAltCentrePosition = 0x9C;

TEST(PcKeys, EveryTranslatedScanCodeIsAKey) {
  std::set<uint8_t> expected;
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    if (row.pair.character == 0) {
      expected.insert(row.pair.scan_code);
    }
  }
  std::set<uint8_t> from_keys;
  for (const PcKey& key : kPcKeys) {
    for (const Keystroke form : {key.plain, key.shift, key.ctrl, key.alt}) {
      if (form.character == 0 && form.scan_code != 0) {
        from_keys.insert(form.scan_code);
      }
    }
  }
  int translated = 0;
  for (int scan = 1; scan < 256; ++scan) {
    if (ScanCodeTable[scan] == 0) {
      continue;
    }
    ++translated;
    const size_t reached = scan == kAltCentrePosition ? 0u : 1u;
    EXPECT_EQ(expected.count(static_cast<uint8_t>(scan)), reached) << "scan code " << scan;
    EXPECT_EQ(from_keys.count(static_cast<uint8_t>(scan)), reached) << "scan code " << scan;
  }
  EXPECT_EQ(translated, 121);
}

TEST(PcKeys, AltWinsOverCtrlAndCtrlOverShift) {
  const PcKey& f1 = *FindPcKey(0x3B);
  EXPECT_EQ(PcKeystroke(f1, {.shift = true, .ctrl = true}), f1.ctrl);
  EXPECT_EQ(PcKeystroke(f1, {.shift = true, .ctrl = true, .alt = true}), f1.alt);
  const PcKey& a = *FindPcKey(0x1E);
  EXPECT_EQ(PcKeystroke(a, {.ctrl = true, .caps_lock = true}), (Keystroke{0x01, 0x1E}));
  // The locks turn Shift around for their keys only.
  EXPECT_EQ(PcKeystroke(*FindPcKey(0x02), {.num_lock = true}), (Keystroke{'1', 0x02}));
  EXPECT_EQ(PcKeystroke(*FindPcKey(0x47), {.caps_lock = true}), (Keystroke{0x00, 0x47}));
  EXPECT_EQ(PcKeystroke(*FindPcKey(0x47, kPrefixE0), {.num_lock = true}), (Keystroke{0xE0, 0x47}));
}

// Every printable character of the US keyboard is found on the key that
// types it, with Shift where the expected rows hold Shift for it; the
// keypad's characters are the main block's.
TEST(PcKeys, TypingKeyOfEveryPrintableCharacter) {
  int found = 0;
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    const uint8_t c = row.pair.character;
    if (row.extended || row.held.ctrl || row.held.alt || row.held.num_lock || c < 0x20 ||
        c > 0x7E || row.make_code >= 0x37) {
      continue;  // the keypad, the controls, and the rows other modifiers make
    }
    const TypingKey typing = FindTypingKey(c);
    ASSERT_NE(typing.key, nullptr) << row.name;
    EXPECT_EQ(typing.key->make_code, row.make_code) << row.name;
    const std::string unshifted = "abcdefghijklmnopqrstuvwxyz1234567890-=[]\\;',./`";
    EXPECT_EQ(typing.shift, unshifted.find(static_cast<char>(c)) == std::string::npos) << row.name;
    ++found;
  }
  EXPECT_GT(found, 100);
  for (const uint8_t c : {uint8_t{' '}, uint8_t{'*'}, uint8_t{'+'}}) {
    ASSERT_NE(FindTypingKey(c).key, nullptr) << c;
    EXPECT_EQ(FindTypingKey(c).key->kind, PcKeyKind::Character) << c;
  }
  EXPECT_EQ(FindTypingKey(0x7F).key, nullptr);
  EXPECT_EQ(FindTypingKey(0x09).key, nullptr) << "Tab is a named key, no character's";
  EXPECT_EQ(FindTypingKey(0x82).key, nullptr);
}

TEST(PcKeys, StateKeysGiveNoPair) {
  for (const PcKey& key : kPcKeys) {
    const bool state = key.kind == PcKeyKind::Shift || key.kind == PcKeyKind::Ctrl ||
                       key.kind == PcKeyKind::Alt || key.kind == PcKeyKind::CapsLock ||
                       key.kind == PcKeyKind::NumLock || key.kind == PcKeyKind::ScrollLock ||
                       key.kind == PcKeyKind::Unread;
    if (!state) {
      continue;
    }
    for (const Keystroke form : {key.plain, key.shift, key.ctrl, key.alt}) {
      EXPECT_EQ(form, kNoKeystroke) << key.name;
    }
  }
}

// The stop keys on the US layout, against the keys written out by their
// codes: Ctrl (not Alt) with C, Z or \ on the main block, Ctrl with Pause
// whatever else is held (the PC's keyboard sends Ctrl-Break for it with Alt
// too); no other key in any state.
TEST(PcKeys, StopKeysOfEveryKeyInEveryState) {
  const auto expected = [](const PcKey& key, PcKeyState state) {
    if (key.make_code == 0x45 && key.prefix == kPrefixE1) {
      return state.ctrl ? StopKey::Break : StopKey::None;
    }
    if (!state.ctrl || state.alt) {
      return StopKey::None;
    }
    if (key.prefix != kPrefixNone) {
      return StopKey::None;
    }
    return key.make_code == 0x2E   ? StopKey::Break
           : key.make_code == 0x2C ? StopKey::Suspend
           : key.make_code == 0x2B ? StopKey::Quit
                                   : StopKey::None;
  };
  int stops = 0;
  for (const PcKey& key : kPcKeys) {
    for (int held = 0; held < 32; ++held) {
      const PcKeyState state{.shift = (held & 1) != 0,
                             .ctrl = (held & 2) != 0,
                             .alt = (held & 4) != 0,
                             .caps_lock = (held & 8) != 0,
                             .num_lock = (held & 16) != 0};
      const StopKey stop = StopKeyOf(key, state, PcKeystroke(key, state));
      EXPECT_EQ(stop, expected(key, state)) << key.name << " held " << held;
      stops += stop != StopKey::None ? 1 : 0;
    }
  }
  EXPECT_EQ(stops, 3 * 8 + 16)
      << "C, Z and \\ with Ctrl and any Shift, Caps Lock, Num Lock; Pause with Ctrl and anything";
}

// On another layout the letter decides, as the PC's own layouts put the
// control codes on the letters: the pair comes from LayoutKeystroke.
TEST(PcKeys, StopKeysFollowTheLayoutsLetters) {
  const struct {
    const char* what;
    uint8_t make_code;
    uint8_t letter;
    StopKey stop;
  } rows[] = {
      {"Dvorak's c at the I place", 0x17, 'c', StopKey::Break},
      {"the I place of Dvorak is no C", 0x2E, 'j', StopKey::None},
      {"a French z at the W place", 0x11, 'z', StopKey::Suspend},
      {"the Z place typing w", 0x2C, 'w', StopKey::None},
      {"no letter: the C place", 0x2E, 0, StopKey::Break},
      {"no letter: the \\ place", 0x2B, 0, StopKey::Quit},
  };
  for (const auto& row : rows) {
    const PcKey& key = *FindPcKey(row.make_code);
    const PcKeyState ctrl{.ctrl = true};
    const Keystroke pair = LayoutKeystroke(key, ctrl, {.letter = row.letter});
    EXPECT_EQ(StopKeyOf(key, ctrl, pair), row.stop) << row.what;
  }
}

}  // namespace
}  // namespace zorvik
