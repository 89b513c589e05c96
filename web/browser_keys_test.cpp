// Tests of the browser key translation: every expected PC pair from the
// event a US keyboard sends for it, the keys of other layouts, the break,
// and the keys that give no keystroke.
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/browser_key_events.h"
#include "tests/support/expected_pc_pairs.h"

namespace zorvik {
namespace {

// Joins a row's browser event to the modifiers held with it. The fields not named here (meta,
// alt_graph and repeat) keep their default false, so no row built this way is an AltGr event.
// `code` and `key` in the result are views into `event`, which must outlive it; the callers keep
// it in a local across the translation.
BrowserKeyEvent EventOf(const testing::BrowserEvent& event, const testing::HeldKeys& held) {
  return {.code = event.code,
          .key = event.key,
          .shift = held.shift,
          .ctrl = held.ctrl,
          .alt = held.alt,
          .caps_lock = held.caps_lock,
          .num_lock = held.num_lock};
}

// Puts a result into words so that one string comparison covers it and a failure prints readably.
// The pair is printed only for Keystroke, so a pair left in a None, Stop or Taken result makes no
// difference to a test.
std::string Describe(const BrowserKey& result) {
  switch (result.action) {
    case BrowserKeyAction::None:
      return "no keystroke";
    case BrowserKeyAction::Stop:
      // A stop other than Break gets its own text, so a suspend or quit returned in place of the
      // break fails the comparison.
      return result.stop == StopKey::Break ? "the break" : "another stop";
    case BrowserKeyAction::Taken:
      return "taken";
    case BrowserKeyAction::Keystroke:
      break;
  }
  return ::testing::PrintToString(result.pair);
}

// Gives a bare pair the same text as a Keystroke result holding it, so rows of the PC table and
// lists of expected strings compare directly with translated keys.
std::string Describe(Keystroke pair) { return ::testing::PrintToString(pair); }

// Ctrl-C is the break on the page, as on a terminal, not the PC's 03h/2Eh.
bool IsCtrlC(const testing::ExpectedPcPair& row) {
  // 2Eh is the make code at the C position; with the E0h prefix it would be a different key, hence
  // the test of `extended`. Alt is ruled out because Ctrl-Alt-C counts as Alt-C and gives 00h/2Eh.
  // Shift is not looked at, since Ctrl-Shift-C is the break too.
  return row.make_code == 0x2E && !row.extended && row.held.ctrl && !row.held.alt;
}

// Takes each row of the PC table backwards, from make code to the browser event of that key, then
// forwards through the translation, which must arrive at the row's own pair. The Ctrl-C rows are
// the exception: they must arrive at the break.
TEST(BrowserKeys, EveryExpectedPairFromTheEventOfItsKey) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    const testing::BrowserEvent event = testing::BrowserEventFor(row);
    // An empty code must stop the test here: the translation would read it as text typed without a
    // key, and a row could then match without its position ever being looked up.
    ASSERT_FALSE(event.code.empty()) << row.name << ": no browser code for its make code";
    EXPECT_EQ(Describe(TranslateBrowserKey(EventOf(event, row.held))),
              IsCtrlC(row) ? "the break" : Describe(row.pair))
        << row.name << " (code " << event.code << ", key \"" << event.key << "\")";
  }
}

// Whatever the lock states say, the keypad follows what the key typed: the
// lock state a page reads may be stale or missing (no Num Lock on a Mac).
TEST(BrowserKeys, KeypadFollowsTheKeyNotTheLockState) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    // Rows are picked by name, so a keypad row is covered here only while its name contains
    // "Keypad".
    if (row.name.find("Keypad") == std::string::npos) {
      continue;
    }
    // Only the copy's lock state is flipped; the event below is still made from the row itself, so
    // `key` and num_lock now contradict each other. Numpad7 with `key` "7" and num_lock false must
    // still give '7' with scan code 47h.
    testing::HeldKeys wrong = row.held;
    wrong.num_lock = !wrong.num_lock;
    const testing::BrowserEvent event = testing::BrowserEventFor(row);
    EXPECT_EQ(Describe(TranslateBrowserKey(EventOf(event, wrong))), Describe(row.pair))
        << row.name << " with the lock state turned around";
  }
}

// Checks that the codes listed and the PC keys match one to one. Keys are compared by address, so
// this relies on PcKeyAt returning the same pointer each time for the same key.
TEST(BrowserKeys, EveryPcKeyHasAPosition) {
  // clang-format off
  const char* const codes[] = {
      "Escape", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
      "Digit9", "Digit0", "Minus", "Equal", "Backspace", "Tab", "KeyQ", "KeyW", "KeyE", "KeyR",
      "KeyT", "KeyY", "KeyU", "KeyI", "KeyO", "KeyP", "BracketLeft", "BracketRight", "Enter",
      "ControlLeft", "KeyA", "KeyS", "KeyD", "KeyF", "KeyG", "KeyH", "KeyJ", "KeyK", "KeyL",
      "Semicolon", "Quote", "Backquote", "ShiftLeft", "Backslash", "KeyZ", "KeyX", "KeyC", "KeyV",
      "KeyB", "KeyN", "KeyM", "Comma", "Period", "Slash", "ShiftRight", "NumpadMultiply", "AltLeft",
      "Space", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLock",
      "ScrollLock", "Numpad7", "Numpad8", "Numpad9", "NumpadSubtract", "Numpad4", "Numpad5",
      "Numpad6", "NumpadAdd", "Numpad1", "Numpad2", "Numpad3", "Numpad0", "NumpadDecimal",
      "IntlBackslash", "F11",
      "F12", "NumpadEnter", "ControlRight", "NumpadDivide", "PrintScreen", "AltRight", "Home",
      "ArrowUp", "PageUp", "ArrowLeft", "ArrowRight", "End", "ArrowDown", "PageDown", "Insert",
      "Delete", "MetaLeft", "MetaRight", "ContextMenu", "Pause",
  };
  // clang-format on

  std::set<const PcKey*> reached;
  for (const char* code : codes) {
    const PcKey* key = PcKeyAt(code);
    // Has to be an ASSERT: the next line reads key->name, which a null key would not survive.
    ASSERT_NE(key, nullptr) << code;
    // insert().second is false when the key is already in the set, which means an earlier code in
    // the list led to the same PC key.
    EXPECT_TRUE(reached.insert(key).second) << code << " and another code at " << key->name;
  }
  // The loop has shown that no two codes share a key, so equal counts leave no entry of kPcKeys
  // over. A key added to the table needs its code added to the list above.
  EXPECT_EQ(reached.size(), kPcKeys.size()) << "a PC key no browser code reaches";
  // Checked apart from the list, where a second name for one key would fail the test for
  // duplicates.
  EXPECT_EQ(PcKeyAt("OSLeft"), PcKeyAt("MetaLeft")) << "the older name of the Windows key";
  // "keya" shows that codes are matched with their case; the empty code must give nullptr so that
  // such an event is handled as text without a position.
  for (const char* elsewhere : {"IntlRo", "IntlYen", "NumpadEqual", "Fn", "", "keya"}) {
    EXPECT_EQ(PcKeyAt(elsewhere), nullptr) << elsewhere;
  }
}

// One event and the result wanted for it. The event's views point at string literals, which live
// as long as the program, and the modifiers a row leaves out are false.
struct Case {
  const char* what;
  BrowserKeyEvent event;
  BrowserKey expected;
};

// The result for a delivered pair, character first and scan code second, as the tables below write
// it; `stop` stays None.
constexpr BrowserKey Key(uint8_t character, uint8_t scan_code) {
  return {BrowserKeyAction::Keystroke, {character, scan_code}};
}
constexpr BrowserKey kNone{};
// The pair is left empty because Describe does not print it for a Stop.
constexpr BrowserKey kBreak{BrowserKeyAction::Stop, {}, StopKey::Break};

// EXPECT rather than ASSERT, so one failing row does not hide those after it. Failures are
// reported at this line whatever the table, so `what` is the only thing that tells the rows apart.
void Check(const Case& row) {
  EXPECT_EQ(Describe(TranslateBrowserKey(row.event)), Describe(row.expected)) << row.what;
}

TEST(BrowserKeys, OtherLayoutsTypeTheirOwnCharactersAtThePcPositions) {
  // Most rows split the pair: the character comes from `key`, the scan code from `code`. Ctrl with
  // "a" at KeyQ gives 01h, as A is the first letter, with Q's 10h; Ctrl with "j" at KeyC gives 0Ah
  // with 2Eh and is not the break. Where `key` has no PC character, as with the Russian letters,
  // the US key decides both halves, and Shift or Caps Lock then chooses 'a' or 'A'.
  const Case cases[] = {
      {"French A at the Q position", {.code = "KeyQ", .key = "a"}, Key('a', 0x10)},
      {"French Shift-A", {.code = "KeyQ", .key = "A", .shift = true}, Key('A', 0x10)},
      {"French Ctrl-A: A's control code, Q's scan code",
       {.code = "KeyQ", .key = "a", .ctrl = true},
       Key(0x01, 0x10)},
      {"French Alt with the Q position: the PC's Alt-Q",
       {.code = "KeyQ", .key = "a", .alt = true},
       Key(0x00, 0x10)},
      {"French e acute on the 2 key", {.code = "Digit2", .key = "\xc3\xa9"}, Key(0x82, 0x03)},
      {"French digit 2 with Shift", {.code = "Digit2", .key = "2", .shift = true}, Key('2', 0x03)},
      {"German Z at the Y position", {.code = "KeyY", .key = "z"}, Key('z', 0x15)},
      {"German u umlaut at [", {.code = "BracketLeft", .key = "\xc3\xbc"}, Key(0x81, 0x1A)},
      {"German sharp s at -", {.code = "Minus", .key = "\xc3\x9f"}, Key(0xE1, 0x0C)},
      {"German Ctrl with u umlaut: the PC's Ctrl-[",
       {.code = "BracketLeft", .key = "\xc3\xbc", .ctrl = true},
       Key(0x1B, 0x1A)},
      {"German AltGr-Q on Linux", {.code = "KeyQ", .key = "@", .alt_graph = true}, Key('@', 0x10)},
      {"German AltGr-Q on Windows, with Ctrl and Alt",
       {.code = "KeyQ", .key = "@", .ctrl = true, .alt = true, .alt_graph = true},
       Key('@', 0x10)},
      {"German < on the 102nd key", {.code = "IntlBackslash", .key = "<"}, Key('<', 0x56)},
      {"German > on the 102nd key",
       {.code = "IntlBackslash", .key = ">", .shift = true},
       Key('>', 0x56)},
      {"Alt with the 102nd key", {.code = "IntlBackslash", .key = "<", .alt = true}, kNone},
      {"German keypad decimal comma", {.code = "NumpadDecimal", .key = ","}, Key(',', 0x53)},
      {"keypad Delete with a decimal comma layout",
       {.code = "NumpadDecimal", .key = "Delete"},
       Key(0x00, 0x53)},
      {"Dvorak: the J position types C", {.code = "KeyI", .key = "c"}, Key('c', 0x17)},
      {"Dvorak: Ctrl with the C position types Ctrl-J",
       {.code = "KeyC", .key = "j", .ctrl = true},
       Key(0x0A, 0x2E)},
      {"Russian ef at the A position: what the US key gives",
       {.code = "KeyA", .key = "\xd1\x84"},
       Key('a', 0x1E)},
      {"Russian ef with Shift", {.code = "KeyA", .key = "\xd0\xa4", .shift = true}, Key('A', 0x1E)},
      {"Russian ef with Caps Lock",
       {.code = "KeyA", .key = "\xd0\xa4", .caps_lock = true},
       Key('A', 0x1E)},
      {"Russian Ctrl with ef: Ctrl-A",
       {.code = "KeyA", .key = "\xd1\x84", .ctrl = true},
       Key(0x01, 0x1E)},
      {"AltGr with a character the PC set lacks (euro sign)",
       {.code = "KeyE", .key = "\xe2\x82\xac", .alt_graph = true},
       kNone},
      {"Mac Option-A types a ring: the PC's Alt-A",
       {.code = "KeyA", .key = "\xc3\xa5", .alt = true},
       Key(0x00, 0x1E)},
      {"AltGr with Space: no-break space",
       {.code = "Space", .key = "\xc2\xa0", .alt_graph = true},
       Key(0xFF, 0x39)},
      {"an unidentified key value: the US pair",
       {.code = "KeyB", .key = "Unidentified", .shift = true},
       Key('B', 0x30)},
      {"Alt with keypad 7 and Num Lock: a digit of the PC's Alt-keypad entry, no key",
       {.code = "Numpad7", .key = "7", .alt = true, .num_lock = true},
       kNone},
      {"Alt with keypad Home: no key either",
       {.code = "Numpad7", .key = "Home", .alt = true},
       kNone},
      {"Alt-Space keeps the blank", {.code = "Space", .key = " ", .alt = true}, Key(' ', 0x39)},
      {"an unidentified keypad key with Num Lock on",
       {.code = "Numpad7", .key = "Unidentified", .num_lock = true},
       Key('7', 0x47)},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST(BrowserKeys, TextWithoutAPosition) {
  // With no position, the scan code is looked up from the text. "7" gives 08h, the main block's
  // key and not the keypad's 47h; "<" gives 33h although the event has no Shift; c cedilla is in
  // the PC set but on no US key, so it gets 87h with scan code 0. NumpadEqual names a real key but
  // has no PC position, so it takes the same path and gives 0Dh.
  const Case cases[] = {
      {"on-screen keyboard letter", {.code = "", .key = "h"}, Key('h', 0x23)},
      {"on-screen keyboard capital", {.code = "", .key = "H", .shift = true}, Key('H', 0x23)},
      {"on-screen keyboard digit", {.code = "", .key = "7"}, Key('7', 0x08)},
      {"less-than: Shift-comma", {.code = "", .key = "<"}, Key('<', 0x33)},
      {"composed c cedilla", {.code = "", .key = "\xc3\xa7"}, Key(0x87, 0x00)},
      {"on-screen Enter", {.code = "", .key = "Enter"}, Key(0x0D, 0x1C)},
      {"on-screen Backspace", {.code = "", .key = "Backspace"}, Key(0x08, 0x0E)},
      {"an unknown code's arrow", {.code = "Unknown", .key = "ArrowLeft"}, Key(0xE0, 0x4B)},
      {"keypad equals, no PC key", {.code = "NumpadEqual", .key = "="}, Key('=', 0x0D)},
      {"text with Ctrl and no position", {.code = "", .key = "h", .ctrl = true}, kNone},
      {"two characters", {.code = "", .key = "ab"}, kNone},
      {"a character no PC shows", {.code = "", .key = "\xe2\x82\xac"}, kNone},
      {"a media key", {.code = "AudioVolumeUp", .key = "AudioVolumeUp"}, kNone},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST(BrowserKeys, TheBreak) {
  // The letter typed is asked first, in either case, so "c" at KeyI is the break. Only where `key`
  // is no such letter, like the Russian one here, does the C position decide. Alt held as well
  // turns Ctrl-C into Alt-C, and AltGr overrides both, giving the cent sign, 9Bh.
  const Case cases[] = {
      {"Ctrl-C", {.code = "KeyC", .key = "c", .ctrl = true}, kBreak},
      {"Ctrl-Shift-C", {.code = "KeyC", .key = "C", .shift = true, .ctrl = true}, kBreak},
      {"Ctrl-C with Caps Lock",
       {.code = "KeyC", .key = "C", .ctrl = true, .caps_lock = true},
       kBreak},
      {"Dvorak Ctrl-C at the I position", {.code = "KeyI", .key = "c", .ctrl = true}, kBreak},
      {"Russian Ctrl with es at the C position",
       {.code = "KeyC", .key = "\xd1\x81", .ctrl = true},
       kBreak},
      {"Ctrl-Pause", {.code = "Pause", .key = "Cancel", .ctrl = true}, kBreak},
      {"Ctrl-Pause reported as Pause", {.code = "Pause", .key = "Pause", .ctrl = true}, kBreak},
      {"C alone", {.code = "KeyC", .key = "c"}, Key('c', 0x2E)},
      {"Alt-C", {.code = "KeyC", .key = "c", .alt = true}, Key(0x00, 0x2E)},
      {"Ctrl-Alt-C is Alt-C",
       {.code = "KeyC", .key = "c", .ctrl = true, .alt = true},
       Key(0x00, 0x2E)},
      {"AltGr-C on Windows types its character",
       {.code = "KeyC", .key = "\xc2\xa2", .ctrl = true, .alt = true, .alt_graph = true},
       Key(0x9B, 0x2E)},
      {"Pause alone", {.code = "Pause", .key = "Pause"}, kNone},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST(BrowserKeys, KeysWithNoKeystroke) {
  // Several of these keys do have a PC position, so None must come from the rules and not from a
  // failed lookup. "Dead" and "Process" must not fall back to the US pair as "Unidentified" does:
  // BracketLeft with "Dead" would otherwise type '[' ahead of the composed character. Meta
  // overrides a key that alone would give 'c'.
  const Case cases[] = {
      {"Shift alone", {.code = "ShiftLeft", .key = "Shift", .shift = true}, kNone},
      {"right Alt as AltGr", {.code = "AltRight", .key = "AltGraph", .alt_graph = true}, kNone},
      {"Caps Lock", {.code = "CapsLock", .key = "CapsLock"}, kNone},
      {"Num Lock", {.code = "NumLock", .key = "NumLock"}, kNone},
      {"Scroll Lock", {.code = "ScrollLock", .key = "ScrollLock"}, kNone},
      {"Windows key", {.code = "MetaLeft", .key = "Meta", .meta = true}, kNone},
      {"Menu key", {.code = "ContextMenu", .key = "ContextMenu"}, kNone},
      {"Command-C on a Mac", {.code = "KeyC", .key = "c", .meta = true}, kNone},
      {"Ctrl-1", {.code = "Digit1", .key = "1", .ctrl = true}, kNone},
      {"Print Screen", {.code = "PrintScreen", .key = "PrintScreen"}, kNone},
      {"Alt-Print Screen (SysRq)",
       {.code = "PrintScreen", .key = "PrintScreen", .alt = true},
       kNone},
      {"a dead key", {.code = "BracketLeft", .key = "Dead"}, kNone},
      {"an input method's key", {.code = "KeyA", .key = "Process"}, kNone},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

// Every character of the PC set that a layout can type is found from its
// glyph; the control glyphs are not characters a key types.
TEST(BrowserKeys, PcCharacterOfEveryGlyph) {
  // The counters are int because a uint8_t could never exceed FFh, and the loop up to FFh would
  // not end. Each byte goes to its glyph and back, so this also holds PcCharacterOf to the table
  // the screen draws from.
  for (int c = 0x20; c <= 0x7E; ++c) {
    EXPECT_EQ(PcCharacterOf(CellGlyph(static_cast<uint8_t>(c))), c) << c;
  }
  for (int c = 0x80; c <= 0xFF; ++c) {
    EXPECT_EQ(PcCharacterOf(CellGlyph(static_cast<uint8_t>(c))), c) << c;
  }
  // These bytes have glyphs on the screen, but 0 is wanted for them, the same answer as for a
  // character outside the set.
  for (int c = 0x01; c < 0x20; ++c) {
    EXPECT_EQ(PcCharacterOf(CellGlyph(static_cast<uint8_t>(c))), 0) << c;
  }
  // The loops pass over 7Fh; as a character typed it lies outside 20h-7Eh and gives 0.
  EXPECT_EQ(PcCharacterOf("\x7f"), 0);
  EXPECT_EQ(PcCharacterOf(""), 0);
  EXPECT_EQ(PcCharacterOf("ab"), 0);
  EXPECT_EQ(PcCharacterOf("\xc3"), 0) << "a cut sequence";
  // C3h A9h alone is e acute, 82h; the byte after it makes the text two characters, so the whole
  // of the text must be used up, not just its start.
  EXPECT_EQ(PcCharacterOf("\xc3\xa9x"), 0);
  EXPECT_EQ(PcCharacterOf("\xf0\x9f\x98\x80"), 0) << "an emoji";
}

// The Alt-keypad entry over keydown and keyup events, as a browser sends
// them: Alt's own keydown with altKey set, its keyup without.
struct PageEvent {
  // Chooses KeyDown or KeyUp when the events are played.
  bool down;
  BrowserKeyEvent event;
};

// Alt is held by default, as it is for nearly all events of an entry. The views are kept, not
// copied, so callers must pass text that outlives the event, such as literals.
PageEvent Down(std::string_view code, std::string_view key, bool alt = true, bool num_lock = false,
               bool repeat = false) {
  return {true, {.code = code, .key = key, .alt = alt, .num_lock = num_lock, .repeat = repeat}};
}
// Passing false for `alt` marks the keyup at which no Alt is held any more, the one that completes
// an entry.
PageEvent Up(std::string_view code, std::string_view key, bool alt = true) {
  return {false, {.code = code, .key = key, .alt = alt}};
}

// Alt, the keypad digits (by code, Num Lock on), Alt let go.
std::vector<PageEvent> AltDigits(std::initializer_list<std::string_view> codes) {
  std::vector<PageEvent> events = {Down("AltLeft", "Alt")};
  for (const std::string_view code : codes) {
    // The last character of the code is the digit: "Numpad3" gives "3". It is a view into the
    // caller's literal, so it stays valid in the events returned.
    const std::string_view digit = code.substr(code.size() - 1);
    events.push_back(Down(code, digit, true, true));
    events.push_back(Up(code, digit));
  }
  events.push_back(Up("AltLeft", "Alt", false));
  return events;
}

TEST(BrowserKeys, AltKeypadEntryOverKeydownAndKeyup) {
  // The digits build a decimal number kept to one byte: 1 3 0 is 130, 82h; 3 2 1 is 321, less 256
  // is 65, 41h; 2 5 6 comes to 0 and delivers nothing. The digit is read from the position, so
  // "ArrowRight" and "Clear" count as 6 and 5. After the letter, the 6 is gone and the 5 starts a
  // new entry, giving 05h.
  const struct {
    const char* what;
    std::vector<PageEvent> events;
    std::vector<std::string> expected;  // what each keydown and keyup gave, those that gave any
  } cases[] = {
      {"Alt 1 3 0",
       AltDigits({"Numpad1", "Numpad3", "Numpad0"}),
       {"taken", "taken", "taken", Describe(Keystroke{0x82, 0})}},
      {"Alt 6 5",
       AltDigits({"Numpad6", "Numpad5"}),
       {"taken", "taken", Describe(Keystroke{0x41, 0})}},
      {"Alt 3 2 1",
       AltDigits({"Numpad3", "Numpad2", "Numpad1"}),
       {"taken", "taken", "taken", Describe(Keystroke{0x41, 0})}},
      {"Alt 2 5 6: nothing",
       AltDigits({"Numpad2", "Numpad5", "Numpad6"}),
       {"taken", "taken", "taken"}},
      {"Num Lock off: the cursor keys' values",
       {Down("AltLeft", "Alt"), Down("Numpad6", "ArrowRight"), Down("Numpad5", "Clear"),
        Up("AltLeft", "Alt", false)},
       {"taken", "taken", Describe(Keystroke{0x41, 0})}},
      {"right Alt, and Alt repeating",
       {Down("AltRight", "Alt"), Down("Numpad6", "6"), Down("AltRight", "Alt", true, false, true),
        Down("Numpad5", "5"), Up("AltRight", "Alt", false)},
       {"taken", "taken", Describe(Keystroke{0x41, 0})}},
      {"the other Alt still held",
       {Down("AltLeft", "Alt"), Down("AltRight", "Alt"), Down("Numpad6", "6"), Down("Numpad5", "5"),
        Up("AltRight", "Alt", true), Up("AltLeft", "Alt", false)},
       {"taken", "taken", Describe(Keystroke{0x41, 0})}},
      {"a letter ends the entry",
       {Down("AltLeft", "Alt"), Down("Numpad6", "6"), Down("KeyA", "a"), Down("Numpad5", "5"),
        Up("AltLeft", "Alt", false)},
       {"taken", Describe(Keystroke{0x00, 0x1E}), "taken", Describe(Keystroke{0x05, 0})}},
      {"the grey Home keeps its Alt form",
       {Down("AltLeft", "Alt"), Down("Home", "Home"), Up("AltLeft", "Alt", false)},
       {Describe(Keystroke{0x00, 0x97})}},
      {"AltGr with the keypad is no entry",
       {{true, {.code = "Numpad6", .key = "6", .ctrl = true, .alt = true, .alt_graph = true}},
        Up("AltRight", "AltGraph", false)},
       {Describe(Keystroke{'6', 0x4D})}},
  };
  for (const auto& row : cases) {
    // A new keyboard for each row, so an entry left unfinished by one cannot add digits to the
    // next.
    BrowserKeyboard keyboard;
    std::vector<std::string> got;
    for (const PageEvent& e : row.events) {
      const BrowserKey key = e.down ? keyboard.KeyDown(e.event) : keyboard.KeyUp(e.event);
      // Events that give nothing are dropped, which is why the expected lists have no place for
      // Alt's own keydown or the keyups of the digits.
      if (key.action != BrowserKeyAction::None) {
        got.push_back(Describe(key));
      }
    }
    EXPECT_EQ(got, row.expected) << row.what;
  }
}

TEST(BrowserKeys, ALostFocusDropsTheEntry) {
  BrowserKeyboard keyboard;
  // Alt's own keydown is not needed to begin an entry; the alt flag on the digit is enough.
  keyboard.KeyDown({.code = "Numpad6", .key = "6", .alt = true});
  keyboard.Forget();
  // `alt` is false here, so this is the last Alt coming up. Without Forget it would deliver the
  // character 06h with scan code 0.
  EXPECT_EQ(Describe(keyboard.KeyUp({.code = "AltLeft", .key = "Alt"})), "no keystroke");
}

}  // namespace
}  // namespace zorvik
