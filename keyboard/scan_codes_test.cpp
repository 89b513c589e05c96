// Tests of the scan-code translator: every key of the PC keyboard's
// families pressed as a keyboard sends it, against the pairs written out by
// family in tests/support, and the events of their own.
#include "keyboard/scan_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/expected_pc_pairs.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = ScanEvent::Kind;

// What an event is, a stop told apart by which it is.
enum class Got : uint8_t { None, Keystroke, Break, Suspend, Quit, SwitchConsole, LocksChanged };

// Folds the kind and the stop into one value, so that a row of the tests below can list what it
// expects as a plain sequence. A Stop that carries StopKey::None comes out as Got::None, which no
// row lists, so it fails the comparison instead of passing for some stop.
Got GotOf(const ScanEvent& event) {
  switch (event.kind) {
    case Kind::None:
      return Got::None;
    case Kind::Keystroke:
      return Got::Keystroke;
    case Kind::Stop:
      return event.stop == StopKey::Break     ? Got::Break
             : event.stop == StopKey::Suspend ? Got::Suspend
             : event.stop == StopKey::Quit    ? Got::Quit
                                              : Got::None;
    case Kind::SwitchConsole:
      return Got::SwitchConsole;
    case Kind::LocksChanged:
      return Got::LocksChanged;
  }
  // Reached only by a kind outside the enumerators. The switch has no default, so a compiler that
  // checks switches over enums can point out a kind added later.
  return Got::None;
}

// Every event the bytes give, in order.
std::vector<ScanEvent> Events(ScanCodeTranslator& translator, const Bytes& bytes) {
  // The translator is the caller's, so its state carries over from one call to the next: modifiers
  // held, lights, a code only half received. Several tests feed one translator in steps and rely
  // on this.
  std::vector<ScanEvent> events;
  for (const uint8_t byte : bytes) {
    const ScanEvent event = translator.Push(byte);
    // Push answers None for a prefix byte, a break code or a modifier. With those dropped, the
    // length of the result is the number of real events, which the tests compare.
    if (event.kind != Kind::None) {
      events.push_back(event);
    }
  }
  return events;
}

Bytes Make(uint8_t code, bool extended = false) {
  return extended ? Bytes{0xE0, code} : Bytes{code};
}
// The break bit goes on the code and not on the prefix: Release(0x53, true) is E0h D3h. The cast
// is there because the | yields an int.
Bytes Release(uint8_t code, bool extended = false) {
  return Make(static_cast<uint8_t>(code | 0x80), extended);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Without a prefix these are the left Shift, Ctrl and Alt. Ctrl and Alt become the right ones with
// E0h before them, but the right Shift has a make code of its own, 36h.
constexpr uint8_t kShift = 0x2A;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kAlt = 0x38;

// The key pressed and let go with the row's modifiers held around it, as a
// keyboard sends it.
Bytes Pressed(const testing::ExpectedPcPair& row) {
  Bytes down;
  Bytes up;
  // Modifiers go down in the order Shift, Ctrl, Alt. Each release is put at the front of up, so
  // they come up in reverse: Shift and Ctrl around 1Eh give 2Ah 1Dh 1Eh 9Eh 9Dh AAh.
  for (const auto& [held, code] :
       {std::pair{row.held.shift, kShift}, std::pair{row.held.ctrl, kCtrl},
        std::pair{row.held.alt, kAlt}}) {
    if (held) {
      down.push_back(code);
      up.insert(up.begin(), static_cast<uint8_t>(code | 0x80));
    }
  }
  return Cat({down, Make(row.make_code, row.extended), Release(row.make_code, row.extended), up});
}

TEST(ScanCodes, EveryKeyOfTheFamiliesGivesItsPair) {
  int checked = 0;
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    SCOPED_TRACE(row.name);
    ScanCodeTranslator translator;
    // Sets the locks directly. Pressing the lock keys would add a LocksChanged event for each and
    // upset the count of exactly one event per row.
    translator.SetLights((row.held.caps_lock ? kCapsLockLight : 0) |
                         (row.held.num_lock ? kNumLockLight : 0));
    const std::vector<ScanEvent> events = Events(translator, Pressed(row));
    // An ASSERT and not an EXPECT, because events[0] is read next and must exist. A failure leaves
    // the whole test, so the rows after it are not tried.
    ASSERT_EQ(events.size(), 1u);
    // Ctrl-C and Ctrl-Z are what a terminal makes signals of.
    if (row.name == "Ctrl-C" || row.name == "Ctrl-Z") {
      EXPECT_EQ(GotOf(events[0]), row.name == "Ctrl-C" ? Got::Break : Got::Suspend);
      continue;
    }
    EXPECT_EQ(events[0].kind, Kind::Keystroke);
    EXPECT_EQ(events[0].key, row.pair);
    ++checked;
  }
  // Guards against a table that is empty or cut short, over which the loop would pass without
  // checking anything. The Ctrl-C and Ctrl-Z rows are not counted, as they continue before the
  // increment.
  EXPECT_GT(checked, 300);
}

TEST(ScanCodes, EventsOfTheirOwn) {
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<Got> kinds;
    uint8_t console = 0;
  } rows[] = {
      {"Ctrl-C", Cat({Make(kCtrl), Make(0x2E), Release(0x2E), Release(kCtrl)}), {Got::Break}},
      {"right Ctrl-C", Cat({Make(kCtrl, true), Make(0x2E)}), {Got::Break}},
      {"Ctrl-Shift-C", Cat({Make(kShift), Make(kCtrl), Make(0x2E)}), {Got::Break}},
      {"Ctrl-Break", {0xE0, 0x46, 0xE0, 0xC6}, {Got::Break}},
      {"Ctrl-Z", Cat({Make(kCtrl), Make(0x2C)}), {Got::Suspend}},
      {"Ctrl-\\", Cat({Make(kCtrl), Make(0x2B)}), {Got::Quit}},
      {"Ctrl-Alt-C is Alt-C", Cat({Make(kCtrl), Make(kAlt), Make(0x2E)}), {Got::Keystroke}},
      {"Ctrl-Alt-F2", Cat({Make(kCtrl), Make(kAlt), Make(0x3C)}), {Got::SwitchConsole}, 2},
      {"Ctrl-Alt-F12", Cat({Make(kCtrl), Make(kAlt), Make(0x58)}), {Got::SwitchConsole}, 12},
      {"right Ctrl and Alt, F1",
       Cat({Make(kCtrl, true), Make(kAlt, true), Make(0x3B)}),
       {Got::SwitchConsole},
       1},
      {"Ctrl-Alt-Left",
       Cat({Make(kCtrl), Make(kAlt), Make(0x4B, true)}),
       {Got::SwitchConsole},
       kPreviousConsole},
      {"Ctrl-Alt-keypad Right",
       Cat({Make(kCtrl), Make(kAlt), Make(0x4D)}),
       {Got::SwitchConsole},
       kNextConsole},
      {"Alt-F2 is the PC's", Cat({Make(kAlt), Make(0x3C)}), {Got::Keystroke}},
      {"Ctrl-Alt-Delete", Cat({Make(kCtrl), Make(kAlt), Make(0x53, true)}), {}},
      {"Caps Lock", Cat({Make(0x3A), Release(0x3A)}), {Got::LocksChanged}},
      {"Num Lock held: one change",
       Cat({Make(0x45), Make(0x45), Make(0x45), Release(0x45)}),
       {Got::LocksChanged}},
      {"a held: the repeat",
       Cat({Make(0x1E), Make(0x1E), Make(0x1E)}),
       {Got::Keystroke, Got::Keystroke, Got::Keystroke}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"SysRq, the Print Screen key with Alt", Cat({Make(kAlt), {0x54, 0xD4}}), {}},
      {"Print Screen", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {}},
      {"the Windows and Menu keys", Cat({Make(0x5B, true), Make(0x5D, true)}), {}},
      {"modifiers alone", Cat({Make(kShift), Make(kCtrl), Make(kAlt), Release(kAlt)}), {}},
      {"a break code alone", Release(0x1E), {}},
      {"codes of no key", {0x55, 0x59, 0x7E, 0xE0, 0x01}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScanCodeTranslator translator;
    const std::vector<ScanEvent> events = Events(translator, row.bytes);
    // Rows with an empty list of kinds are checked by this line alone: their bytes must give no
    // event at all.
    ASSERT_EQ(events.size(), row.kinds.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(GotOf(events[i]), row.kinds[i]);
    }
    // Only the first event's console is compared, which is enough as each switching row expects a
    // single event. A row that left its console at 0 would fail, since the translator gives 1 to
    // 12, FEh or FFh.
    if (!events.empty() && events[0].kind == Kind::SwitchConsole) {
      EXPECT_EQ(events[0].console, row.console);
    }
  }
}

// The keypad's digit keys pressed and let go.
Bytes Digits(std::initializer_list<uint8_t> makes) {
  // Both codes are sent for each digit, so the break codes between digits must not disturb the
  // entry: kPad6 and kPad5 give 4Dh CDh 4Ch CCh.
  Bytes bytes;
  for (const uint8_t make : makes) {
    bytes.push_back(make);
    bytes.push_back(static_cast<uint8_t>(make | 0x80));
  }
  return bytes;
}

// The codes follow the keypad's rows and not the digits' values. They go without E0h, which would
// make them the grey cursor keys. With Ctrl and Alt held, 4Dh switches consoles, so the Ctrl-Alt
// row below uses 2 and 5.
constexpr uint8_t kPad0 = 0x52, kPad1 = 0x4F, kPad2 = 0x50, kPad3 = 0x51, kPad5 = 0x4C,
                  kPad6 = 0x4D;

TEST(ScanCodes, AltWithTheKeypadDigitsEntersACharacter) {
  const struct {
    const char* what;
    Bytes bytes;
    // The characters expected are the number typed, kept to its low byte: 130 is 82h, 321 is 141h
    // and leaves 41h, 256 is 100h and leaves 0, which gives no keystroke. In the row with the
    // letter the 6 is dropped and the later 5 stands alone as 05h.
    std::vector<Keystroke> keys;
    uint8_t lights = 0;
  } rows[] = {
      {"Alt 1 3 0", Cat({Make(kAlt), Digits({kPad1, kPad3, kPad0}), Release(kAlt)}), {{0x82, 0}}},
      {"Alt 6 5", Cat({Make(kAlt), Digits({kPad6, kPad5}), Release(kAlt)}), {{0x41, 0}}},
      {"Alt 3 2 1: one byte",
       Cat({Make(kAlt), Digits({kPad3, kPad2, kPad1}), Release(kAlt)}),
       {{0x41, 0}}},
      {"Alt 2 5 6: 0, nothing",
       Cat({Make(kAlt), Digits({kPad2, kPad5, kPad6}), Release(kAlt)}),
       {}},
      {"Num Lock on",
       Cat({Make(kAlt), Digits({kPad6, kPad5}), Release(kAlt)}),
       {{0x41, 0}},
       kNumLockLight},
      {"right Alt",
       Cat({Make(kAlt, true), Digits({kPad6, kPad5}), Release(kAlt, true)}),
       {{0x41, 0}}},
      {"both Alts: on the last one's release",
       Cat({Make(kAlt), Make(kAlt, true), Digits({kPad6, kPad5}), Release(kAlt),
            Release(kAlt, true)}),
       {{0x41, 0}}},
      {"a letter ends the entry and is Alt-A",
       Cat({Make(kAlt), Digits({kPad6}), Make(0x1E), Release(0x1E), Digits({kPad5}),
            Release(kAlt)}),
       {{0x00, 0x1E}, {0x05, 0}}},
      {"the grey cursor keys keep their Alt forms",
       Cat({Make(kAlt), Make(0x47, true), Release(0x47, true), Release(kAlt)}),
       {{0x00, 0x97}}},
      {"the keypad '.' with Alt: nothing", Cat({Make(kAlt), Digits({0x53}), Release(kAlt)}), {}},
      {"Ctrl-Alt with the keypad: no entry",
       Cat({Make(kCtrl), Make(kAlt), Digits({kPad2, kPad5}), Release(kAlt), Release(kCtrl)}),
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScanCodeTranslator translator;
    translator.SetLights(row.lights);
    std::vector<Keystroke> keys;
    for (const ScanEvent& event : Events(translator, row.bytes)) {
      ASSERT_EQ(event.kind, Kind::Keystroke);
      keys.push_back(event.key);
    }
    // Comparing whole vectors checks number, order and values at once, including the rows that
    // expect no keystroke.
    EXPECT_EQ(keys, row.keys);
  }
}

TEST(ScanCodes, AConsoleSwitchDropsTheEntry) {
  ScanCodeTranslator translator;
  // Alt is not let go, so both the held Alt and the digits 6 and 5 are still there when ReleaseAll
  // runs.
  Events(translator, Cat({Make(kAlt), Digits({kPad6, kPad5})}));
  translator.ReleaseAll();
  // Alt pressed and let go without digits must give nothing, not the 41h that 6 and 5 would have
  // entered.
  EXPECT_TRUE(Events(translator, Cat({Make(kAlt), Release(kAlt)})).empty());
}

TEST(ScanCodes, FakeShiftsAroundGreyKeysAreNoShift) {
  // With Num Lock on a keyboard sends a Shift let go and pressed again
  // around a grey key, so that a system that reads only the old codes sees
  // the cursor key: E0h 2Ah (fake Shift down) E0h 47h ... E0h AAh.
  ScanCodeTranslator translator;
  translator.SetLights(kNumLockLight);
  const std::vector<ScanEvent> events =
      Events(translator, {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0xAA, 0x47});
  // The nine bytes hold five codes. Both fake shifts and the break code E0h C7h give nothing,
  // which leaves the two make codes of 47h, with the prefix and without.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, (Keystroke{0xE0, 0x47})) << "Grey Home";
  EXPECT_EQ(events[1].key, (Keystroke{'7', 0x47})) << "Keypad 7, Shift not held";
}

TEST(ScanCodes, LocksAndLights) {
  ScanCodeTranslator translator;
  EXPECT_EQ(translator.Lights(), 0);
  // Each lock key flips its own bit: the lights go from 0 to 4 with Caps Lock, then to 6 with Num
  // Lock.
  Events(translator, Cat({Make(0x3A), Release(0x3A), Make(0x45), Release(0x45)}));
  EXPECT_EQ(translator.Lights(), kCapsLockLight | kNumLockLight);
  EXPECT_EQ(Events(translator, Cat({Make(0x1E)}))[0].key, (Keystroke{'A', 0x1E}));
  EXPECT_EQ(Events(translator, Cat({Make(0x4F)}))[0].key, (Keystroke{'1', 0x4F}));
  // Scroll Lock is 46h without a prefix; after E0h the same code is the break. The lights go from
  // 6 to 7, then Caps Lock flips back off and leaves 3. That second flip works because the earlier
  // release of Caps Lock cleared its bit in locks_held_.
  Events(translator, Cat({Make(0x46), Release(0x46), Make(0x3A), Release(0x3A)}));
  EXPECT_EQ(translator.Lights(), kNumLockLight | kScrollLockLight);
}

TEST(ScanCodes, ReleaseAllForgetsTheKeysHeld) {
  // Ctrl and Alt went down here, and came up on the console switched to.
  ScanCodeTranslator translator;
  const std::vector<ScanEvent> away =
      Events(translator, Cat({Make(kCtrl), Make(kAlt), Make(0x3C)}));
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0].kind, Kind::SwitchConsole);
  translator.ReleaseAll();
  // The plain 'a' shows that both modifiers were forgotten, though no break code for them ever
  // reached this translator.
  const std::vector<ScanEvent> back = Events(translator, Make(0x1E));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].key, (Keystroke{'a', 0x1E}));
}

TEST(ScanCodes, EachModifiersReleaseLetsGoOfItsOwnSide) {
  // Each modifier pressed and let go alone, then C: the release must clear
  // that key's own flag, not the other side's, or C would read as Ctrl-C
  // (the break), Alt-C or Shift-C.
  struct Modifier {
    const char* name;
    uint8_t make;
    bool extended;
  };
  // Both sides of Ctrl and Alt share a make code and differ by the prefix, while the two Shifts
  // differ by the make code, so the translator picks the side in two ways and both need covering.
  constexpr Modifier kModifiers[] = {
      {"left Shift", kShift, false}, {"right Shift", 0x36, false}, {"left Ctrl", kCtrl, false},
      {"right Ctrl", kCtrl, true},   {"left Alt", kAlt, false},    {"right Alt", kAlt, true},
  };
  for (const Modifier& modifier : kModifiers) {
    SCOPED_TRACE(modifier.name);
    ScanCodeTranslator translator;
    const std::vector<ScanEvent> events =
        Events(translator, Cat({Make(modifier.make, modifier.extended),
                                Release(modifier.make, modifier.extended), Make(0x2E)}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Keystroke);
    EXPECT_EQ(events[0].key, (Keystroke{'c', 0x2E}));
  }
}

TEST(ScanCodes, LastBytesAreThoseOfTheKey) {
  ScanCodeTranslator translator;
  Events(translator, {0xE0, 0x53});
  EXPECT_EQ(Bytes(translator.LastBytes().begin(), translator.LastBytes().end()),
            (Bytes{0xE0, 0x53}));
  // The first 53h gives a keystroke and replaces the two bytes E0h 53h by one, so the stored
  // length must shrink too. D3h and E0h D3h give no event, and EndCode keeps the bytes only of
  // codes that do.
  Events(translator, {0x53, 0xD3, 0xE0, 0xD3});
  EXPECT_EQ(Bytes(translator.LastBytes().begin(), translator.LastBytes().end()), (Bytes{0x53}))
      << "break codes change nothing";
}

}  // namespace
}  // namespace zorvik
