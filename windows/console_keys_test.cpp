// Tests of the Windows console's key records as PC keystrokes: every
// expected PC pair from the record of its key, other layouts, AltGr, the
// keypad's forms, the break, and the records that give no keystroke.
#include "windows/console_keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "keyboard/testing/keystroke_printer.h"
#include "shortstr/counted_string.h"
#include "tests/support/expected_pc_pairs.h"
#include "windows/testing/console_key_records.h"

namespace zorvik {
namespace {

// Reduces a result to the text that the comparisons use, so a failure prints words instead of raw
// fields. The pair counts only for a keystroke: two results with the action None, or two with
// Break, compare equal whatever pair they carry. Some tests below spell out "no keystroke" and
// "the break" themselves, so a change of wording has to be made there too.
std::string Describe(const ConsoleKey& result) {
  switch (result.action) {
    case ConsoleKeyAction::None:
      return "no keystroke";
    case ConsoleKeyAction::Break:
      return "the break";
    case ConsoleKeyAction::Keystroke:
      break;
  }
  return ::testing::PrintToString(result.pair);
}

// Expected values are written character first, then scan code, as in Key('a', 0x1E). A key that
// has no character is written with character 0, as in Key(0x00, 0x47) for Home.
constexpr ConsoleKey Key(uint8_t character, uint8_t scan_code) {
  return {ConsoleKeyAction::Keystroke, {character, scan_code}};
}
// Relies on a default ConsoleKey having the action None; with another default, every row that
// expects kNone would compare against the wrong text.
constexpr ConsoleKey kNone{};
constexpr ConsoleKey kBreak{ConsoleKeyAction::Break, {}};

TEST(ConsoleKeys, EveryExpectedPairFromTheRecordOfItsKey) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    const ConsoleKeyRecord record = testing::ConsoleKeyRecordFor(row);
    // Make code 2Eh is the C key. The table has a PC pair for its Ctrl row like for other rows,
    // but the console side turns that key into the break, so the pair is overridden here. With Alt
    // held as well the table's pair stands. Shift and the locks are not looked at, so a Ctrl row
    // with Shift would expect the break too.
    const bool ctrl_c = row.make_code == 0x2E && row.held.ctrl && !row.held.alt;
    EXPECT_EQ(Describe(TranslateConsoleKey(record)),
              ctrl_c ? "the break" : Describe(Key(row.pair.character, row.pair.scan_code)))
        << row.name << " (vk " << record.virtual_key << ", character " << record.character << ")";
  }
}

TEST(ConsoleKeys, KeyUpRecordsGiveNothing) {
  for (const testing::ExpectedPcPair& row : testing::ExpectedPcPairs()) {
    ConsoleKeyRecord record = testing::ConsoleKeyRecordFor(row);
    // Only this flag changes; the virtual key, scan code, character and modifiers still describe
    // the key of the row. The test therefore shows that the flag alone silences a record. The one
    // key-up that does deliver something, the end of an Alt-keypad entry, needs the state kept by
    // ConsoleKeyboard and is tested with it.
    record.key_down = false;
    EXPECT_EQ(Describe(TranslateConsoleKey(record)), "no keystroke") << row.name;
  }
}

// One row of a table test. The records name only the fields that matter and leave the others at
// their defaults; none of them sets key_down, though many expect a keystroke, so the default has
// to mean a key going down.
struct Case {
  const char* what;
  ConsoleKeyRecord record;
  ConsoleKey expected;
};

// Takes a pointer range because each test's array has its own length. EXPECT_EQ lets the loop go
// on after a mismatch, so one run shows all the failing rows, each with its own description.
void CheckAll(const Case* begin, const Case* end) {
  for (const Case* row = begin; row != end; ++row) {
    EXPECT_EQ(Describe(TranslateConsoleKey(row->record)), Describe(row->expected)) << row->what;
  }
}

// Windows reports AltGr as right Alt together with left Ctrl, so the flags alone cannot tell it
// from those two keys held separately. In the rows below the character decides: '@' with these
// flags is typed text, while 70h with no character gives 68h, the code of Alt-F1.
constexpr uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;

// The two halves of a pair come from different places: the character from the layout, the scan
// code from the key's position. French A therefore gives 'a' with 10h, the position of the US Q.
// Characters beyond ASCII are converted to the PC set, so E9h becomes 82h. Alt drops the character
// and leaves only the position, which is why Alt with French A is the same pair as Alt-Q.
TEST(ConsoleKeys, OtherLayoutsTypeTheirOwnCharactersAtThePcPositions) {
  // Two characters that the PC set lacks end differently: 0444h, typed without modifiers, falls
  // back to the US pair of scan code 1Eh, while 20ACh under AltGr gives nothing. The two Dvorak
  // rows separate the break from the position of C: virtual key 'C' at scan code 17h is the break,
  // while 'J' at 2Eh is an ordinary 0Ah with 2Eh.
  const Case cases[] = {
      {"French A at the Q position",
       {.virtual_key = 'A', .scan_code = 0x10, .character = 'a'},
       Key('a', 0x10)},
      {"French Ctrl-A: A's control code, Q's scan code",
       {.virtual_key = 'A',
        .scan_code = 0x10,
        .character = 0x01,
        .control_state = kLeftCtrlPressed},
       Key(0x01, 0x10)},
      {"French Alt-A: the PC's Alt-Q",
       {.virtual_key = 'A', .scan_code = 0x10, .character = 'a', .control_state = kLeftAltPressed},
       Key(0x00, 0x10)},
      {"French e acute on the 2 key",
       {.virtual_key = '2', .scan_code = 0x03, .character = 0xE9},
       Key(0x82, 0x03)},
      {"German sharp s at -",
       {.virtual_key = 0xDB, .scan_code = 0x0C, .character = 0xDF},
       Key(0xE1, 0x0C)},
      {"German AltGr-Q types @",
       {.virtual_key = 'Q', .scan_code = 0x10, .character = '@', .control_state = kAltGr},
       Key('@', 0x10)},
      {"AltGr-E types the euro sign, which the PC set lacks",
       {.virtual_key = 'E', .scan_code = 0x12, .character = 0x20AC, .control_state = kAltGr},
       kNone},
      {"AltGr with a key that types nothing is Alt",
       {.virtual_key = 0x70, .scan_code = 0x3B, .control_state = kAltGr},
       Key(0x00, 0x68)},
      {"Russian ef at the A position: the US key's pair",
       {.virtual_key = 'A', .scan_code = 0x1E, .character = 0x0444},
       Key('a', 0x1E)},
      {"German < on the 102nd key",
       {.virtual_key = 0xE2, .scan_code = 0x56, .character = '<'},
       Key('<', 0x56)},
      {"Alt with the 102nd key",
       {.virtual_key = 0xE2, .scan_code = 0x56, .character = '<', .control_state = kLeftAltPressed},
       kNone},
      {"German keypad decimal comma (Num Lock)",
       {.virtual_key = kVkDecimal,
        .scan_code = 0x53,
        .character = ',',
        .control_state = kNumLockOn},
       Key(',', 0x53)},
      {"Dvorak: Ctrl with the key that types C is the break",
       {.virtual_key = 'C',
        .scan_code = 0x17,
        .character = 0x03,
        .control_state = kRightCtrlPressed},
       kBreak},
      {"Dvorak: Ctrl at the C position types Ctrl-J",
       {.virtual_key = 'J',
        .scan_code = 0x2E,
        .character = 0x0A,
        .control_state = kLeftCtrlPressed},
       Key(0x0A, 0x2E)},
      {"Caps Lock is in the character already",
       {.virtual_key = 'Q', .scan_code = 0x10, .character = 'Q', .control_state = kCapsLockOn},
       Key('Q', 0x10)},
  };
  CheckAll(std::begin(cases), std::end(cases));
}

// The console has combined Num Lock into the virtual key already: the key's
// form follows it, whatever the lock flag says; Shift it leaves to us.
TEST(ConsoleKeys, KeypadFollowsTheVirtualKeyNotTheLockFlag) {
  // The first two rows share scan code 47h and differ in the virtual key: 67h gives the digit and
  // 24h gives Home, each with the lock flag set against it. With Shift the flag does count. The
  // console reports 24h for both Shift rows, but on a PC Shift reverses Num Lock, so with the flag
  // on the result is Home and with it off it is '7'. The last two rows share 53h, where the grey
  // Delete is told apart by its own virtual key and the enhanced flag, and gets the character E0h.
  const Case cases[] = {
      {"keypad 7 as a digit, Num Lock flag off",
       {.virtual_key = 0x67, .scan_code = 0x47, .character = '7'},
       Key('7', 0x47)},
      {"keypad 7 as Home, Num Lock flag on",
       {.virtual_key = 0x24, .scan_code = 0x47, .control_state = kNumLockOn},
       Key(0x00, 0x47)},
      {"Shift with keypad 7 and Num Lock: Home",
       {.virtual_key = 0x24, .scan_code = 0x47, .control_state = kShiftPressed | kNumLockOn},
       Key(0x00, 0x47)},
      {"Shift with keypad 7, Num Lock off: the console's Home, the PC's 7",
       {.virtual_key = 0x24, .scan_code = 0x47, .control_state = kShiftPressed},
       Key('7', 0x47)},
      {"keypad centre, Num Lock off (VK_CLEAR)",
       {.virtual_key = kVkClear, .scan_code = 0x4C},
       Key(0x00, 0x4C)},
      {"Ctrl with keypad 5 (Num Lock)",
       {.virtual_key = 0x65, .scan_code = 0x4C, .control_state = kLeftCtrlPressed | kNumLockOn},
       Key(0x00, 0x8F)},
      {"Alt with a keypad digit key: the Alt-keypad entry's, no keystroke of its own",
       {.virtual_key = 0x61,
        .scan_code = 0x4F,
        .character = '1',
        .control_state = kLeftAltPressed | kNumLockOn},
       kNone},
      {"keypad Delete as '.' with Num Lock",
       {.virtual_key = kVkDecimal,
        .scan_code = 0x53,
        .character = '.',
        .control_state = kNumLockOn},
       Key('.', 0x53)},
      {"grey Delete beside it",
       {.virtual_key = kVkDelete, .scan_code = 0x53, .control_state = kEnhancedKey | kNumLockOn},
       Key(0xE0, 0x53)},
  };
  CheckAll(std::begin(cases), std::end(cases));
}

TEST(ConsoleKeys, TheBreakByItsVirtualKey) {
  // Both VK_CANCEL rows must give the break although their scan codes and enhanced flags differ,
  // so neither of those can be what decides. For the C key the modifiers decide: Ctrl gives the
  // break with or without Shift, Alt beside Ctrl turns it into the pair 00h 2Eh, and without Ctrl
  // it is a plain letter.
  const Case cases[] = {
      {"Ctrl-Break under Wine: VK_CANCEL with scan code 45h",
       {.virtual_key = kVkCancel, .scan_code = 0x45, .control_state = kLeftCtrlPressed},
       kBreak},
      {"Ctrl-Break on Windows: VK_CANCEL with E0h 46h",
       {.virtual_key = kVkCancel,
        .scan_code = 0x46,
        .control_state = kRightCtrlPressed | kEnhancedKey},
       kBreak},
      {"Ctrl-C",
       {.virtual_key = 'C',
        .scan_code = 0x2E,
        .character = 0x03,
        .control_state = kLeftCtrlPressed},
       kBreak},
      {"Ctrl-Alt-C is the PC's Alt-C",
       {.virtual_key = 'C', .scan_code = 0x2E, .control_state = kLeftCtrlPressed | kLeftAltPressed},
       Key(0x00, 0x2E)},
      {"Shift-Ctrl-C",
       {.virtual_key = 'C',
        .scan_code = 0x2E,
        .character = 0x03,
        .control_state = kLeftCtrlPressed | kShiftPressed},
       kBreak},
      {"C alone", {.virtual_key = 'C', .scan_code = 0x2E, .character = 'c'}, Key('c', 0x2E)},
  };
  CheckAll(std::begin(cases), std::end(cases));
}

TEST(ConsoleKeys, RecordsThatGiveNoKeystroke) {
  // Pause and Num Lock share scan code 45h, and the enhanced flag is not a sure way to tell them
  // apart, so they are listed in each form. Print Screen is silent alone and with Alt but gives
  // 72h with Ctrl, so the key cannot be dropped as a whole. The last row guards against narrowing:
  // 1E1Eh cut to eight bits would be 1Eh, the make code of A.
  const Case cases[] = {
      {"Left Shift alone",
       {.virtual_key = 0x10, .scan_code = 0x2A, .control_state = kShiftPressed},
       kNone},
      {"Right Ctrl alone",
       {.virtual_key = 0x11, .scan_code = 0x1D, .control_state = kRightCtrlPressed | kEnhancedKey},
       kNone},
      {"Right Alt alone",
       {.virtual_key = 0x12, .scan_code = 0x38, .control_state = kRightAltPressed | kEnhancedKey},
       kNone},
      {"Caps Lock", {.virtual_key = 0x14, .scan_code = 0x3A}, kNone},
      {"Num Lock: Pause's make code with the enhanced flag",
       {.virtual_key = kVkNumLock, .scan_code = 0x45, .control_state = kEnhancedKey},
       kNone},
      {"Num Lock, as another keyboard may report it",
       {.virtual_key = kVkNumLock, .scan_code = 0x45},
       kNone},
      {"Pause: Num Lock's make code without the flag",
       {.virtual_key = kVkPause, .scan_code = 0x45},
       kNone},
      {"Scroll Lock", {.virtual_key = 0x91, .scan_code = 0x46}, kNone},
      {"Left Windows key",
       {.virtual_key = 0x5B, .scan_code = 0x5B, .control_state = kEnhancedKey},
       kNone},
      {"Menu key", {.virtual_key = 0x5D, .scan_code = 0x5D, .control_state = kEnhancedKey}, kNone},
      {"Ctrl-1", {.virtual_key = '1', .scan_code = 0x02, .control_state = kLeftCtrlPressed}, kNone},
      {"Print Screen",
       {.virtual_key = 0x2C, .scan_code = 0x37, .control_state = kEnhancedKey},
       kNone},
      {"Alt-Print Screen (SysRq)",
       {.virtual_key = 0x2C, .scan_code = 0x54, .control_state = kLeftAltPressed},
       kNone},
      {"Ctrl-Print Screen",
       {.virtual_key = 0x2C, .scan_code = 0x37, .control_state = kLeftCtrlPressed | kEnhancedKey},
       Key(0x00, 0x72)},
      {"a key outside the table that types nothing",
       {.virtual_key = 0xFF, .scan_code = 0x70},
       kNone},
      {"a scan code beyond a byte", {.virtual_key = 0, .scan_code = 0x1E1E, .character = 0}, kNone},
  };
  CheckAll(std::begin(cases), std::end(cases));
}

// Text pasted or composed by an input method comes without a make code.
TEST(ConsoleKeys, TextWithoutAKeyIsTheUsKeyThatTypesIt) {
  // With scan code 0 the key is looked up from the character: '<' is found on the comma key and
  // gets 33h, unlike the '<' of the 102nd key above, which keeps its own 56h. E9h is on no US key,
  // so it keeps its PC code 82h with scan code 0. A character outside the PC set has neither and
  // gives nothing.
  const Case cases[] = {
      {"'<' as Shift-comma", {.character = '<'}, Key('<', 0x33)},
      {"'a'", {.character = 'a'}, Key('a', 0x1E)},
      {"e acute: the PC character, scan code 0", {.character = 0xE9}, Key(0x82, 0x00)},
      {"a character the PC set lacks", {.character = 0x20AC}, kNone},
      {"nothing at all", {}, kNone},
  };
  CheckAll(std::begin(cases), std::end(cases));
}

// The records a console sends as keys go down and up.
ConsoleKeyRecord Down(uint16_t vk, uint16_t scan, uint32_t state, uint16_t character = 0) {
  // The character comes last and defaults to 0 because most of the keys played below, such as Alt
  // and the cursor keys, type none.
  return {.virtual_key = vk, .scan_code = scan, .character = character, .control_state = state};
}
// The state passed here is the one after the release: an Alt key going up no longer has its own
// flag set, and that is how the last Alt is recognised.
ConsoleKeyRecord Up(uint16_t vk, uint16_t scan, uint32_t state) {
  return {.key_down = false, .virtual_key = vk, .scan_code = scan, .control_state = state};
}

struct Step {
  ConsoleKeyRecord record;
  ConsoleKey expected;
};

// Each call plays its records in order into one new keyboard, since the digits of an Alt entry are
// carried from record to record. Sequences that must not affect each other belong in separate
// calls.
void Play(const char* what, std::initializer_list<Step> steps) {
  ConsoleKeyboard keyboard;
  int n = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(Describe(keyboard.Translate(step.record)), Describe(step.expected))
        << what << ", record " << ++n;
  }
}

// Both Alt keys have this virtual key; the right one differs by the enhanced flag and by its own
// bit in the control state.
constexpr uint16_t kVkMenu = 0x12;
constexpr uint32_t kAlt = kLeftAltPressed;

TEST(ConsoleKeyboard, AltKeypadEntryDeliversWhenTheLastAltGoesUp) {
  // The digits come from the keypad positions, not from characters: 4Dh is 6 and 4Ch is 5, so the
  // entry is 65, or 41h, delivered with scan code 0. The repeated Alt records in between must not
  // clear the digits collected so far.
  Play("Alt 6 5 with Num Lock off, Alt repeating while held",
       {{Down(kVkMenu, 0x38, kAlt), kNone},
        {Down(kVkMenu, 0x38, kAlt), kNone},
        {Down(0x27, 0x4D, kAlt), kNone},  // keypad 6 as Right
        {Up(0x27, 0x4D, kAlt), kNone},
        {Down(kVkMenu, 0x38, kAlt), kNone},
        {Down(kVkClear, 0x4C, kAlt), kNone},  // keypad 5 as the centre key
        {Up(kVkMenu, 0x38, 0), Key(0x41, 0x00)}});
  // The digits build up in decimal: 1, then 13, then 130, which is 82h. No digit key goes up in
  // this sequence, so the entry is built from the key-down records alone.
  Play("Alt 1 3 0 with Num Lock on: the PC's e acute",
       {{Down(kVkMenu, 0x38, kAlt | kNumLockOn), kNone},
        {Down(0x61, 0x4F, kAlt | kNumLockOn, '1'), kNone},
        {Down(0x63, 0x51, kAlt | kNumLockOn, '3'), kNone},
        {Down(0x60, 0x52, kAlt | kNumLockOn, '0'), kNone},
        {Up(kVkMenu, 0x38, kNumLockOn), Key(0x82, 0x00)}});
  // The first Alt release still has kRightAltPressed set and must leave the entry open; the second
  // has no Alt flag left and delivers 6.
  Play("both Alt keys: the entry ends with the last",
       {{Down(kVkMenu, 0x38, kAlt), kNone},
        {Down(kVkMenu, 0x38, kAlt | kRightAltPressed | kEnhancedKey), kNone},
        {Down(0x27, 0x4D, kAlt | kRightAltPressed), kNone},
        {Up(kVkMenu, 0x38, kRightAltPressed), kNone},
        {Up(kVkMenu, 0x38, kEnhancedKey), Key(0x06, 0x00)}});
  // The letter gives its own Alt pair and also cancels the 6 entered before it, so releasing Alt
  // afterwards gives nothing.
  Play("Alt alone, and Alt with a letter, enter nothing",
       {{Down(kVkMenu, 0x38, kAlt), kNone},
        {Up(kVkMenu, 0x38, 0), kNone},
        {Down(kVkMenu, 0x38, kAlt), kNone},
        {Down(0x27, 0x4D, kAlt), kNone},
        {Down('A', 0x1E, kAlt, 'a'), Key(0x00, 0x1E)},
        {Up(kVkMenu, 0x38, 0), kNone}});
  // Ctrl beside Alt keeps the digit out of the Alt entry: it is typed at once, and the release of
  // Alt must not deliver it a second time.
  Play("AltGr (Ctrl held) with a keypad digit types it",
       {{Down(0x11, 0x1D, kLeftCtrlPressed), kNone},
        {Down(kVkMenu, 0x38, kAltGr | kEnhancedKey), kNone},
        {Down(0x67, 0x47, kAltGr | kNumLockOn, '7'), Key('7', 0x47)},
        {Up(kVkMenu, 0x38, kLeftCtrlPressed | kEnhancedKey), kNone}});
  Play("other key-up records give nothing",
       {{Up('A', 0x1E, 0), kNone}, {Up(0x27, 0x4D, kAlt), kNone}, {Up(0x10, 0x2A, 0), kNone}});
}

TEST(ConsoleKeys, DescriptionNamesTheVirtualKeyAndTheScanCode) {
  // Both codes are two upper-case hex digits, and " E0" follows only for the enhanced flag. Num
  // Lock, Ctrl and the character leave no trace in the text, as the second, third and last rows
  // show.
  const struct {
    ConsoleKeyRecord record;
    const char* text;
  } rows[] = {
      {{.virtual_key = 0x70, .scan_code = 0x3B}, "vk 70 sc 3B"},
      {{.virtual_key = kVkDelete, .scan_code = 0x53, .control_state = kEnhancedKey | kNumLockOn},
       "vk 2E sc 53 E0"},
      {{.virtual_key = kVkCancel, .scan_code = 0x45, .control_state = kLeftCtrlPressed},
       "vk 03 sc 45"},
      {{.character = 'a'}, "vk 00 sc 00"},
  };
  for (const auto& row : rows) {
    // A new field for each row, so that no row can pass or fail because of text from the one
    // before.
    CountedString field;
    DescribeConsoleKey(row.record, field);
    EXPECT_EQ(View(field), row.text);
  }
}

}  // namespace
}  // namespace zorvik
