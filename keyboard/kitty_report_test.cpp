// Tests of the kitty protocol's full key report through the decoder: every
// expected PC pair from the sequence a terminal sends for its key with the
// flags the program pushes, the keys of other layouts and other keyboards,
// the keys that give no keystroke, the signals' keys, and that the reading
// follows the flags in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/internal/decoder_step.h"
#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/expected_pc_pairs.h"
#include "tests/support/kitty_key_reports.h"
#include "tests/support/printable.h"

namespace zorvik {
namespace {

constexpr uint8_t kFullReport =
    kDisambiguateEscapeCodes | kReportAlternateKeys | kReportAllKeys | kReportText;

std::string Describe(const DecodedInput& input) {
  switch (input.kind) {
    case InputKind::None:
      return "no keystroke";
    case InputKind::Report:
      return input.report != TerminalReport::Stop ? "another report"
             : input.stop == StopKey::Break       ? "the break"
             : input.stop == StopKey::Suspend     ? "the suspend"
             : input.stop == StopKey::Quit        ? "the quit"
                                                  : "another report";
    case InputKind::Key:
      break;
  }
  return ::testing::PrintToString(input.key);
}

std::string Describe(Keystroke pair) { return ::testing::PrintToString(pair); }

// Everything the decoder hands out for bytes from a terminal that answered
// the query and has the protocol on with these flags, as the terminal layer
// sets it; the flags answer that came first is not among them.
std::vector<std::string> Read(const std::string& bytes, uint8_t flags = kFullReport) {
  KeyDecoder decoder;
  const std::string answer = "\x1b[?" + std::to_string(flags) + "u";
  decoder.Push(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
  EXPECT_EQ(decoder.Next().report, TerminalReport::KeyProtocolFlags);
  decoder.SetKeyProtocolOn(true, flags);
  std::vector<std::string> out;
  // As much as the decoder takes at a time, as a reader pushes.
  for (size_t pushed = 0; pushed < bytes.size();) {
    pushed += decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()) + pushed,
                           bytes.size() - pushed);
    while (const DecodedInput input = decoder.Next()) {
      out.push_back(Describe(input));
    }
  }
  while (const DecodedInput input = decoder.NextForced()) {
    out.push_back(Describe(input));
  }
  return out;
}

std::string ReadOne(const std::string& bytes, uint8_t flags = kFullReport) {
  const std::vector<std::string> out = Read(bytes, flags);
  if (out.empty()) {
    return "no keystroke";
  }
  std::string all = out[0];
  for (size_t i = 1; i < out.size(); ++i) {
    all += ", " + out[i];
  }
  return all;
}

std::string Expected(const testing::ExpectedPcPair& row) {
  if (!row.extended && row.held.ctrl && !row.held.alt) {
    if (row.make_code == 0x2E) {
      return "the break";  // Ctrl-C
    }
    if (row.make_code == 0x2C) {
      return "the suspend";  // Ctrl-Z
    }
  }
  return Describe(row.pair);
}

// The 102nd key, between the left Shift and Z: kitty reports it as the key
// whose character it types on the layout (< on the US layout of X11).
constexpr uint8_t kKey102 = 0x56;

TEST(KittyReport, EveryExpectedPairFromTheSequenceOfItsKey) {
  int rows = 0;
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    if (row.make_code == kKey102) {
      continue;  // kitty tells the 102nd key only by what it types
    }
    const std::string bytes = testing::KittyReportFor(row);
    ASSERT_FALSE(bytes.empty()) << row.name << ": no sequence for its key";
    EXPECT_EQ(ReadOne(bytes), Expected(row)) << row.name << " as " << Printable(bytes);
    ++rows;
  }
  EXPECT_GE(rows, 400);
}

// A modifier key goes down before the key it modifies, and the terminal
// reports it: nothing in between.
TEST(KittyReport, ModifierKeysBeforeAKeyGiveNothing) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    if ((!row.held.shift && !row.held.ctrl && !row.held.alt) || row.make_code == kKey102) {
      continue;
    }
    std::string presses;
    if (row.held.shift) {
      presses += "\x1b[57441u";
    }
    if (row.held.ctrl) {
      presses += "\x1b[57442;" + std::to_string(row.held.shift ? 2 : 1) + "u";
    }
    if (row.held.alt) {
      presses += "\x1b[57443u";
    }
    const std::string bytes = presses + testing::KittyReportFor(row);
    EXPECT_EQ(ReadOne(bytes), Expected(row)) << row.name << " as " << Printable(bytes);
  }
}

struct Case {
  const char* what;
  std::string bytes;
  std::string expected;
};

void Check(const Case& row, uint8_t flags = kFullReport) {
  EXPECT_EQ(ReadOne(row.bytes, flags), row.expected) << row.what << ": " << Printable(row.bytes);
}

std::string Pair(uint8_t character, uint8_t scan) { return Describe(Keystroke{character, scan}); }

// Other layouts: the place is the base layout key's, the character the text.
TEST(KittyReport, OtherLayoutsTypeTheirOwnCharactersAtThePcPlaces) {
  const Case cases[] = {
      {"a at the Q place (French)", "\x1b[97::113;;97u", Pair('a', 0x10)},
      {"Shift-a at the Q place", "\x1b[97:65:113;2;65u", Pair('A', 0x10)},
      {"a at the Q place with Caps Lock", "\x1b[97::113;65;65u", Pair('A', 0x10)},
      {"é at the 2 place (French)", "\x1b[233::50;;233u", Pair(0x82, 0x03)},
      {"ß at the minus place (German)", "\x1b[223::45;;223u", Pair(0xE1, 0x0C)},
      {"z at the Y place (German)", "\x1b[122::121;;122u", Pair('z', 0x15)},
      {"Alt with the key at the Q place", "\x1b[97::113;3u", Pair(0x00, 0x10)},
      {"Ctrl with a at the Q place: Ctrl-A", "\x1b[97::113;5u", Pair(0x01, 0x10)},
      {"Ctrl with c at the I place (Dvorak): the break", "\x1b[99::105;5u", "the break"},
      {"ф at the A place (Russian): the US key's", "\x1b[1092::97;;1092u", Pair('a', 0x1E)},
      {"Shift-ф", "\x1b[1092:1060:97;2;1060u", Pair('A', 0x1E)},
      {"Ctrl with с at the C place (Russian): the break", "\x1b[1089::99;5u", "the break"},
      {"the keypad's decimal comma (Num Lock)", "\x1b[57409;129;44u", Pair(',', 0x53)},
      {"the keypad's separator", "\x1b[57416;129;44u", Pair(',', 0x53)},
      {"the keypad's =", "\x1b[57415;;61u", Pair('=', 0x0D)},
      {"a character typed as two code points", "\x1b[97;;97:769u", Pair('a', 0x1E)},
      {"a layout's key without text (no text flag)", "\x1b[97::113u", Pair('q', 0x10)},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

// Keyboards whose keys type a shifted character unshifted (a virtual
// keyboard with '#' on a key of its own): the US key that types it, Shift
// implied; and text with no key at all.
TEST(KittyReport, CharactersWithoutTheirUsKey) {
  const Case cases[] = {
      {"# on a key of its own", "\x1b[35;;35u", Pair('#', 0x04)},
      {"* on a key of its own", "\x1b[42;;42u", Pair('*', 0x09)},
      {"+ on a key of its own", "\x1b[43;;43u", Pair('+', 0x0D)},
      {"A on a key of its own", "\x1b[65;;65u", Pair('A', 0x1E)},
      {"< as text with no key", "\x1b[0;;60u", Pair('<', 0x33)},
      {"é as text with no key", "\x1b[0;;233u", Pair(0x82, 0x00)},
      {"é with no place and no text flag", "\x1b[233;;233u", Pair(0x82, 0x00)},
      {"€ as text: not in the PC's set", "\x1b[0;;8364u", "no keystroke"},
      {"Ctrl with text with no key", "\x1b[0;5;60u", "no keystroke"},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST(KittyReport, KeysWithNoKeystroke) {
  const Case cases[] = {
      {"left Shift", "\x1b[57441u", "no keystroke"},
      {"left Shift with Num Lock", "\x1b[57441;129u", "no keystroke"},
      {"right Shift", "\x1b[57447;2u", "no keystroke"},
      {"left Ctrl", "\x1b[57442u", "no keystroke"},
      {"right Ctrl", "\x1b[57448;5u", "no keystroke"},
      {"left Alt", "\x1b[57443u", "no keystroke"},
      {"right Alt", "\x1b[57449;3u", "no keystroke"},
      {"left Super", "\x1b[57444u", "no keystroke"},
      {"Hyper", "\x1b[57445u", "no keystroke"},
      {"ISO level 3 shift (AltGr)", "\x1b[57453u", "no keystroke"},
      {"Caps Lock", "\x1b[57358u", "no keystroke"},
      {"Caps Lock, on", "\x1b[57358;65u", "no keystroke"},
      {"Num Lock", "\x1b[57360u", "no keystroke"},
      {"Scroll Lock", "\x1b[57359u", "no keystroke"},
      {"Print Screen", "\x1b[57361u", "no keystroke"},
      {"Alt-Print Screen (SysRq)", "\x1b[57361;3u", "no keystroke"},
      {"Pause", "\x1b[57362u", "no keystroke"},
      {"Menu", "\x1b[57363u", "no keystroke"},
      {"F13", "\x1b[57376u", "no keystroke"},
      {"F35", "\x1b[57398u", "no keystroke"},
      {"media play", "\x1b[57428u", "no keystroke"},
      {"raise volume", "\x1b[57439u", "no keystroke"},
      {"Ctrl-1: nothing on the PC", "\x1b[49;5u", "no keystroke"},
      {"a let go", "\x1b[97;1:3u", "no keystroke"},
      {"Keypad 7 let go", "\x1b[57406;129:3u", "no keystroke"},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST(KittyReport, ModifiersAndTheSignalKeys) {
  const Case cases[] = {
      {"a held down: a repeat is a press", "\x1b[97;1:2;97u", Pair('a', 0x1E)},
      {"Super-a: Super left out", "\x1b[97;9u", Pair('a', 0x1E)},
      {"Meta-a: as Alt", "\x1b[97;33u", Pair(0x00, 0x1E)},
      {"ESC before it: Alt", "\x1b\x1b[97;;97u", Pair(0x00, 0x1E)},
      {"Ctrl-Alt-a: Alt wins", "\x1b[97;7u", Pair(0x00, 0x1E)},
      {"Ctrl-Shift-a: Ctrl wins", "\x1b[97:65;6u", Pair(0x01, 0x1E)},
      {"Ctrl-minus", "\x1b[45;5u", Pair(0x1F, 0x0C)},
      {"Ctrl-Enter", "\x1b[13;5u", Pair(0x0A, 0x1C)},
      {"Ctrl-Keypad +", "\x1b[57413;5u", Pair(0x00, 0x90)},
      {"Alt-Keypad 7 (Num Lock): the PC's entry, no key", "\x1b[57406;131u", "no keystroke"},
      {"Alt-Keypad Home: no key either", "\x1b[57423;3u", "no keystroke"},
      {"Alt-Space keeps the blank", "\x1b[32;3u", Pair(' ', 0x39)},
      {"Ctrl-C", "\x1b[99;5u", "the break"},
      {"Ctrl-Shift-C", "\x1b[99:67;6u", "the break"},
      {"Ctrl-C with Caps Lock and Num Lock", "\x1b[99;197u", "the break"},
      {"Ctrl-Z", "\x1b[122;5u", "the suspend"},
      {"Ctrl-\\", "\x1b[92;5u", "the quit"},
      {"Ctrl-Alt-C: no break", "\x1b[99;7u", Pair(0x00, 0x2E)},
      {"Ctrl-4: no quit", "\x1b[52;5u", "no keystroke"},
      {"F1 with Num Lock", "\x1b[1;129P", Pair(0x00, 0x3B)},
      {"F3", "\x1b[R", Pair(0x00, 0x3D)},
      {"Escape with Num Lock", "\x1b[27;129u", Pair(0x1B, 0x01)},
      {"the keypad centre, Ctrl", "\x1b[1;5E", Pair(0x00, 0x8F)},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

// The reading follows the flags in force: with "disambiguate escape codes"
// alone the code is read with its Shift, Ctrl and Alt as it always was, its
// text, place and lock bits left out; with any flag that brings them, as
// the full report.
TEST(KittyReport, TheReadingFollowsTheFlagsInForce) {
  const struct {
    const char* what;
    std::string bytes;
    std::string full, disambiguate_only;
  } cases[] = {
      {"#", "\x1b[51:35;2;35u", Pair('#', 0x04), Pair('3', 0x04)},
      {"a with Caps Lock", "\x1b[97;65;65u", Pair('A', 0x1E), Pair('a', 0x1E)},
      {"é at the 2 place", "\x1b[233::50;;233u", Pair(0x82, 0x03), "no keystroke"},
      {"Ctrl-minus", "\x1b[45;5u", Pair(0x1F, 0x0C), Pair('-', 0x0C)},
      {"Keypad 7 (Num Lock)", "\x1b[57406;129;55u", Pair('7', 0x47), Pair('7', 0x47)},
      {"Ctrl-C", "\x1b[99;5u", "the break", "the break"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ReadOne(row.bytes, kDisambiguateEscapeCodes), row.disambiguate_only) << row.what;
    for (const uint8_t flags : {kFullReport, uint8_t{kDisambiguateEscapeCodes | kReportAllKeys},
                                uint8_t{kDisambiguateEscapeCodes | kReportText},
                                uint8_t{kDisambiguateEscapeCodes | kReportAlternateKeys}}) {
      if (row.full == Pair(0x82, 0x03) && (flags & kReportAlternateKeys) == 0) {
        continue;  // the place comes with the alternate keys
      }
      EXPECT_EQ(ReadOne(row.bytes, flags), row.full) << row.what << " with flags " << int{flags};
    }
  }
  // Off (a pipe, a terminal not asked): keys, never the signals' reports.
  KeyDecoder decoder;
  const std::string bytes = "\x1b[?29u\x1b[51:35;2;35u\x1b[99;5u";
  decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(decoder.Next().report, TerminalReport::KeyProtocolFlags);
  EXPECT_EQ(Describe(decoder.Next()), Pair('3', 0x04));
  EXPECT_EQ(Describe(decoder.Next()), Pair(0x03, 0x2E));
}

TEST(KittyReport, TheFlagsAnswerCarriesItsFlags) {
  for (const uint32_t flags : {0u, 1u, 29u, 31u}) {
    KeyDecoder decoder;
    const std::string bytes = "\x1b[?" + std::to_string(flags) + "u";
    decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const DecodedInput input = decoder.Next();
    EXPECT_EQ(input.report, TerminalReport::KeyProtocolFlags);
    EXPECT_EQ(input.value, flags);
  }
  KeyDecoder decoder;
  decoder.Push(reinterpret_cast<const uint8_t*>("\x1b[?62;c"), 7);
  EXPECT_EQ(decoder.Next().value, 0u) << "the device attributes carry none";
}

// With event types as well (flag 2) the releases come, and Alt with the
// keypad's digits is the PC's character entry, delivered on Alt's release.
constexpr uint8_t kWithEvents = kFullReport | kReportEventTypes;

// Left Alt down, the keypad keys by their codes pressed and let go with
// Alt's modifier bit (and the locks given), Alt let go.
std::string AltEntry(std::initializer_list<int> codes, const std::string& mods = "3") {
  std::string bytes = "\x1b[57443;3u";
  for (const int code : codes) {
    bytes += "\x1b[" + std::to_string(code) + ";" + mods + "u";
    bytes += "\x1b[" + std::to_string(code) + ";" + mods + ":3u";
  }
  return bytes + "\x1b[57443;1:3u";
}

constexpr int kKp0 = 57399, kKp1 = 57400, kKp2 = 57401, kKp3 = 57402, kKp5 = 57404, kKp6 = 57405;
constexpr int kKpEnd = 57424, kKpRight = 57418;

TEST(KittyReport, AltKeypadEntryWithEventTypes) {
  const std::string ctrl_alt =
      "\x1b[57442;5u\x1b[57443;7u\x1b[57404;7u\x1b[57404;7:3u"
      "\x1b[57443;5:3u\x1b[57442;1:3u";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"Alt 1 3 0", AltEntry({kKp1, kKp3, kKp0}), {Describe(Keystroke{0x82, 0})}},
      {"Alt 6 5", AltEntry({kKp6, kKp5}), {Describe(Keystroke{0x41, 0})}},
      {"Alt 3 2 1: one byte", AltEntry({kKp3, kKp2, kKp1}), {Describe(Keystroke{0x41, 0})}},
      {"Alt 2 5 6: nothing", AltEntry({kKp2, kKp5, kKp6}), {}},
      {"Num Lock on: the digit codes",
       AltEntry({kKp6, kKp5}, "131"),
       {Describe(Keystroke{0x41, 0})}},
      {"Num Lock off: the cursor codes",
       AltEntry({kKpRight, 57427}),
       {Describe(Keystroke{0x41, 0})}},
      {"the keypad centre in its legacy form",
       "\x1b[57443;3u\x1b[57405;3u\x1b[1;3E\x1b[1;3:3E\x1b[57443;1:3u",
       {Describe(Keystroke{0x41, 0})}},
      {"right Alt",
       "\x1b[57449;3u\x1b[57405;3u\x1b[57404;3u\x1b[57449;1:3u",
       {Describe(Keystroke{0x41, 0})}},
      {"Alt repeating while held",
       "\x1b[57443;3u\x1b[57443;3:2u\x1b[57405;3u\x1b[57443;3:2u\x1b[57404;3u"
       "\x1b[57443;1:3u",
       {Describe(Keystroke{0x41, 0})}},
      {"a letter ends the entry",
       "\x1b[57443;3u\x1b[57405;3u\x1b[97;3u\x1b[97;3:3u\x1b[57404;3u\x1b[57443;1:3u",
       {Describe(Keystroke{0x00, 0x1E}), Describe(Keystroke{0x05, 0})}},
      {"a grey key ends it and keeps its Alt form",
       "\x1b[57443;3u\x1b[57405;3u\x1b[1;3H\x1b[1;3:3H\x1b[57443;1:3u",
       {Describe(Keystroke{0x00, 0x97})}},
      {"Ctrl-Alt: no entry", ctrl_alt, {}},
      {"releases of other keys mean nothing",
       "\x1b[97;;97u\x1b[97;1:3u\x1b[57441;1:3u",
       {Describe(Keystroke{'a', 0x1E})}},
      {"Alt alone", "\x1b[57443;3u\x1b[57443;1:3u", {}},
      {"End is the digit 1", AltEntry({kKpEnd}), {Describe(Keystroke{0x01, 0})}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Read(row.bytes, kWithEvents), row.expected)
        << row.what << ": " << Printable(row.bytes);
  }
}

// Without event types no release comes: Alt with the keypad gives nothing,
// and a release that does come is no key.
TEST(KittyReport, AltKeypadWithoutEventTypesGivesNothing) {
  EXPECT_EQ(Read(AltEntry({kKp6, kKp5})), std::vector<std::string>{});
}

}  // namespace
}  // namespace zorvik
