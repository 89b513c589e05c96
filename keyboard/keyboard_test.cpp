// Tests of the keyboard service and the key reader over scripted keystrokes.
#include "keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "keyboard/testing/keystroke_printer.h"
#include "keyboard/testing/scripted_source.h"

namespace zorvik {
namespace {

// Drives a keyboard service called through a software interrupt, and the key reader on top of it,
// with scripted keystrokes, then compares registers, key codes and the scan code table with
// expected values. The service, its buffer, the attached source and EnhancedKeyboard are state
// outside the fixture, so a test resets the service before it attaches a source, and TearDown
// detaches it. Keys reach a read by two roads: TypeAhead and function 05h fill the buffer, which
// is served first, and the script supplies the next key once the buffer is empty. The source's
// delivered() count shows whether a call touched the script.
std::string Hex(unsigned value) {
  // The width in the format is a minimum: 5 prints as 05h, 326Dh in full. snprintf cuts what eight
  // bytes can't hold instead of writing past the array.
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

// The standard read's rule: the keys only the enhanced read reports (scan
// code above 84h, with character 00h or a grey key's E0h, one with a scan
// code) are dropped.
bool StandardReadDrops(Keystroke key) {
  // E0h marks a grey key only together with a scan code; the pair {E0h, 00h} is a typed character.
  const bool grey = key.character == 0xE0 && key.scan_code != 0;
  // The comparison is strict: {00h, 84h} is kept and {00h, 85h} dropped. {'c', 90h} is kept too,
  // as it has a character of its own.
  return key.scan_code > 0x84 && (key.character == 0x00 || grey);
}

// A fresh service of the given kind over a script of keystrokes.
class KeyboardTest : public ::testing::Test {
 protected:
  // source_ is built from the pointer and length of keys_, so keys_ is filled first and must stay
  // unchanged while the script is in use. The vector comes by value, so a caller can pass the same
  // script again to replay it.
  void Start(std::vector<Keystroke> keys, ServiceKind kind = ServiceKind::Enhanced) {
    keys_ = std::move(keys);
    source_ = ScriptedKeySource(keys_.data(), keys_.size());
    ResetKeyboardService(kind);
    AttachKeySource(&source_);
  }

  // The service outlives the fixture, and source_ does not: it has to be detached before the
  // member it points to is destroyed.
  void TearDown() override {
    AttachKeySource(nullptr);
    ResetKeyboardService();
  }

  // The high byte of AX selects the function, so 1100h is function 11h. CX matters to the write
  // function 05h, which takes its keystroke there. The interrupt changes the record in place, and
  // the copy returned holds the answers.
  static Registers Call(uint16_t ax, uint16_t cx = 0) {
    Registers registers;
    registers.ax = ax;
    registers.cx = cx;
    SoftwareInterrupt(kKeyboardInterrupt, registers);
    return registers;
  }

  // Function 11h only looks at the buffer, so this check can stand between reads without changing
  // what they return.
  static bool BufferEmpty() { return (Call(0x1100).flags & kZeroFlag) != 0; }

  std::vector<Keystroke> keys_;
  ScriptedKeySource source_{nullptr, 0};
};

// --- The probe ---------------------------------------------------------------

TEST_F(KeyboardTest, ProbeOnEmptyBufferAnswersOneAndLeavesNoTestKeystroke) {
  Start({{'b', 0x30}});
  InitKeyboard();
  EXPECT_EQ(EnhancedKeyboard, 1);
  EXPECT_TRUE(BufferEmpty());
  EXPECT_EQ(source_.delivered(), 0u) << "the probe must not pull from the source";
  EXPECT_EQ(ReadKeyCode(), 'b') << "a stray test keystroke reached the first read";
}

TEST_F(KeyboardTest, ProbeWithKeyWaitingAnswersZeroAndTestKeystrokeStaysQueued) {
  Start({{'c', 0x2E}});
  // A key typed before the probe stands in front of the probe's own test keystroke, so the probe
  // doesn't find its keystroke first and answers 0.
  const Keystroke early[] = {{'q', 0x10}};
  ASSERT_EQ(TypeAhead(early, 1), 1u);
  InitKeyboard();
  EXPECT_EQ(EnhancedKeyboard, 0);
  // The standard read serves: a grey key comes back like its keypad twin.
  EXPECT_EQ(ReadKeyCode(), 'q');
  EXPECT_EQ(ReadKeyCode(), 0xFF) << "the test keystroke reads like Delete";
  EXPECT_EQ(ReadKeyCode(), 'c');
}

TEST_F(KeyboardTest, ProbeOnStandardOnlyServiceAnswersZero) {
  // Grey Delete tells the two reads apart: the enhanced read would give E0h, while the standard
  // read clears the character and leaves scan code 53h to be translated to FFh.
  Start({{0xE0, 0x53}, {'d', 0x20}}, ServiceKind::StandardOnly);
  const Keystroke early[] = {{'q', 0x10}};
  ASSERT_EQ(TypeAhead(early, 1), 1u);
  InitKeyboard();
  EXPECT_EQ(EnhancedKeyboard, 0);
  EXPECT_EQ(ReadKeyCode(), 'q');
  EXPECT_EQ(ReadKeyCode(), 0xFF) << "grey Delete through the standard read";
  // A stored test keystroke would also read as FFh, so the check above can't rule it out alone;
  // 'd' coming directly after a single FFh does.
  EXPECT_EQ(ReadKeyCode(), 'd') << "no test keystroke may have been stored";
}

TEST_F(KeyboardTest, ProbeOnFullBufferAnswersZero) {
  Start({{'z', 0x2C}});
  std::vector<Keystroke> early;
  for (uint8_t i = 0; i < kKeyBufferSize; ++i) {
    // Each key gets its own character, so a lost, repeated or reordered one shows up. The scan
    // code can be the same for all because ReadKeyCode returns the character when there is one.
    early.push_back({static_cast<uint8_t>('a' + i), 0x1E});
  }
  ASSERT_EQ(TypeAhead(early.data(), early.size()), kKeyBufferSize);
  InitKeyboard();
  EXPECT_EQ(EnhancedKeyboard, 0);
  for (uint8_t i = 0; i < kKeyBufferSize; ++i) {
    EXPECT_EQ(ReadKeyCode(), 'a' + i) << "key " << int{i};
  }
  EXPECT_EQ(ReadKeyCode(), 'z') << "the failed write must have stored nothing";
}

TEST_F(KeyboardTest, StandardOnlyServiceLeavesEnhancedRegistersUntouched) {
  Start({{'a', 0x1E}}, ServiceKind::StandardOnly);
  // On an enhanced service these would be a write of the keystroke in CX, a read and a status
  // call. Flags start non-zero so that clearing them would show as well as setting them.
  for (uint16_t ax : {0x0500, 0x1000, 0x1100}) {
    Registers before;
    before.ax = ax;
    before.bx = 0x1234;
    before.cx = 0xFFFF;
    before.flags = 0x0202;
    Registers after = before;
    SoftwareInterrupt(kKeyboardInterrupt, after);
    EXPECT_EQ(after.ax, before.ax) << Hex(ax);
    EXPECT_EQ(after.cx, before.cx) << Hex(ax);
    EXPECT_EQ(after.flags, before.flags) << Hex(ax);
  }
  EXPECT_EQ(source_.delivered(), 0u);
}

TEST_F(KeyboardTest, OtherInterruptsAndFunctionsLeaveTheRecordAlone) {
  Start({{'a', 0x1E}});
  const Registers cases[] = {{0x1000}, {0x0100}, {0x1200}, {0xFF00}};
  for (const uint8_t number : {uint8_t{0x10}, uint8_t{0x21}, kKeyboardInterrupt}) {
    for (const Registers& before : cases) {
      // Function 10h is left out for the keyboard interrupt alone, where it would take 'a' and
      // spoil the delivered count. Under the other two numbers it must do nothing.
      if (number == kKeyboardInterrupt && before.ax == 0x1000) {
        continue;  // a real read
      }
      Registers after = before;
      SoftwareInterrupt(number, after);
      EXPECT_EQ(after.ax, before.ax) << Hex(number) << " " << Hex(before.ax);
      EXPECT_EQ(after.flags, before.flags) << Hex(number) << " " << Hex(before.ax);
    }
  }
  EXPECT_EQ(source_.delivered(), 0u);
}

// --- The service's functions -------------------------------------------------

TEST_F(KeyboardTest, StandardReadTurnsGreyE0IntoZeroAndDropsEnhancedOnlyKeys) {
  const std::vector<Keystroke> script = {
      {0xE0, 0x48},  // grey Up
      {0x00, 0x85},  // F11: enhanced only
      {0xE0, 0x8D},  // grey Ctrl-Up: enhanced only
      {0x00, 0x8C},  // Alt-F12: enhanced only
      {'a', 0x1E},   //
      {'c', 0x90},   // a character of its own passes
      {0xE0, 0x00},  // a typed character E0h
      {0x00, 0x84},  // Ctrl-Page Up: the highest standard code
  };
  Start(script);
  // AX holds the scan code in the high byte and the character in the low one: {E0h, 48h} loses its
  // E0h and becomes 4800h.
  EXPECT_EQ(Call(0x0000).ax, 0x4800);
  // One call passes over three keys in a row, 85h, 8Dh and 8Ch, before it returns 'a'.
  EXPECT_EQ(Call(0x0000).ax, 0x1E61) << "keys above 84h must be skipped";
  EXPECT_EQ(Call(0x0000).ax, 0x9063);
  EXPECT_EQ(Call(0x0000).ax, 0x00E0) << "a character E0h without scan code is no grey key";
  EXPECT_EQ(Call(0x0000).ax, 0x8400);

  Start(script);
  // The enhanced read returns all eight pairs unchanged, so the first is now 48E0h instead of
  // 4800h.
  for (const Keystroke key : script) {
    EXPECT_EQ(Call(0x1000).ax, key.scan_code << 8 | key.character) << testing::PrintToString(key);
  }
}

TEST_F(KeyboardTest, StandardReadOfEveryKeystroke) {
  // Every pair through function 00h, with a marker key behind it: dropped by
  // the rule above, a grey E0h turned into 00h, anything else unchanged.
  int failures = 0;
  // The low byte of the word is the character and the high byte the scan code, as in AX. The limit
  // of ten failures keeps a broken rule from flooding the log.
  for (unsigned word = 0; word < 0x10000 && failures < 10; ++word) {
    const Keystroke key{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    Start({key, {'m', 0x32}});
    const bool grey = key.character == 0xE0 && key.scan_code != 0;
    // Dropping is tested before greyness because a pair can be both: 8DE0h is dropped and gives
    // the marker 326Dh, 48E0h becomes 4800h, and 00E0h stays as it is.
    const unsigned want = StandardReadDrops(key) ? 0x326D : grey ? word & 0xFF00 : word;
    const unsigned got = Call(0x0000).ax;
    if (got != want) {
      ADD_FAILURE() << testing::PrintToString(key) << " read as " << Hex(got) << ", want "
                    << Hex(want);
      ++failures;
    }
  }
}

TEST_F(KeyboardTest, WriteStatusAndReadKeepOrderAcrossTheRing) {
  Start({});
  EXPECT_TRUE(BufferEmpty());
  // The call went in with AX 1100h, so zero here means that the status function cleared AX for an
  // empty buffer.
  EXPECT_EQ(Call(0x1100).ax, 0);
  unsigned written = 0;
  unsigned read = 0;
  for (int round = 0; round < 5; ++round) {
    while (true) {
      // The running number makes each keystroke unique. AL comes back 0 when it was stored and 1
      // when the buffer is full, which ends the filling.
      const Registers r = Call(0x0500, static_cast<uint16_t>(0x1000 + written));
      if ((r.ax & 0xFF) != 0) {
        EXPECT_EQ(r.ax & 0xFF, 1);
        break;
      }
      ++written;
    }
    // Only successful writes are counted, so the difference is the number of keys waiting. It must
    // reach full capacity in each round, wherever the ring's start has moved to.
    EXPECT_EQ(written - read, kKeyBufferSize) << "round " << round;
    // Taking out 11 keys without emptying the buffer shifts its start between rounds, so later
    // writes run across the ring's end.
    for (int i = 0; i < 11; ++i, ++read) {
      const Registers status = Call(0x1100);
      EXPECT_EQ(status.flags & kZeroFlag, 0);
      EXPECT_EQ(status.ax, 0x1000 + read) << "status does not remove";
      EXPECT_EQ(Call(0x1000).ax, 0x1000 + read);
    }
  }
  EXPECT_EQ(source_.delivered(), 0u);
}

TEST_F(KeyboardTest, EndedSourceReadsAsXForEver) {
  Start({{'1', 0x02}});
  const Keystroke early[] = {{'q', 0x10}};
  TypeAhead(early, 1);
  EXPECT_EQ(ReadKeyCode(), 'q');
  EXPECT_EQ(ReadKeyCode(), '1');
  for (int i = 0; i < 3; ++i) {
    // The pair is scan code 2Dh with 'X' (58h). Repeating both reads shows that the end isn't a
    // keystroke queued once.
    EXPECT_EQ(Call(0x1000).ax, 0x2D58);
    EXPECT_EQ(Call(0x0000).ax, 0x2D58);
  }
  AttachKeySource(nullptr);
  EXPECT_EQ(ReadKeyUpper(), 'X');
}

TEST_F(KeyboardTest, InterruptedWaitLooksAgainAndTakesAQueuedBreak) {
  for (const bool with_break : {false, true}) {
    SCOPED_TRACE(with_break ? "with break" : "without break");
    // Interrupted before each keystroke, optionally by a break.
    const Keystroke keys[] = {{'a', 0x1E}, {'b', 0x30}};
    ScriptedKeySource source(keys, 2);
    // With a null handler the wait is interrupted and nothing is queued, so the reader simply has
    // to wait again.
    source.InterruptBeforeEach(with_break ? &NoteBreakKeystroke : nullptr);
    ResetKeyboardService();
    AttachKeySource(&source);
    InitKeyboard();
    std::vector<KeyCode> expected = {'A', 'B', 'X'};
    if (with_break) {
      // The handler puts the break in the buffer, and the resumed wait looks there before it asks
      // the source, so FEh precedes each key. The third FEh comes from an interruption before the
      // end of the script is reported.
      expected = {0xFE, 'A', 0xFE, 'B', 0xFE, 'X'};
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(ReadKeyUpper(), expected[i]) << "read " << i;
    }
  }
}

TEST_F(KeyboardTest, BreakQueuesBehindWaitingKeysAndDiscardDropsIt) {
  Start({{'z', 0x2C}});
  const Keystroke early[] = {{'a', 0x1E}, {'b', 0x30}};
  TypeAhead(early, 2);
  NoteBreakKeystroke();
  EXPECT_EQ(Call(0x1000).ax, 0x1E61);
  EXPECT_EQ(Call(0x1000).ax, 0x3062);
  EXPECT_EQ(Call(0x1000).ax, 0x0000) << "the break keystroke";

  TypeAhead(early, 2);
  NoteBreakKeystroke();
  DiscardKeystrokes();
  EXPECT_TRUE(BufferEmpty());
  // The earlier reads were all served from the buffer and discarding doesn't touch the source, so
  // the script's 'z' is still the next key.
  EXPECT_EQ(Call(0x1000).ax, 0x2C7A);
}

TEST_F(KeyboardTest, BreakOnFullBufferWaitsForRoom) {
  Start({});
  std::vector<Keystroke> full(kKeyBufferSize, Keystroke{'k', 0x25});
  ASSERT_EQ(TypeAhead(full.data(), full.size()), kKeyBufferSize);
  // No slot is free, so the break has to be remembered apart from the buffered keys and delivered
  // after them. The final 'X' shows that it comes only once.
  NoteBreakKeystroke();
  for (uint8_t i = 0; i < kKeyBufferSize; ++i) {
    EXPECT_EQ(ReadKeyCode(), 'k');
  }
  EXPECT_EQ(ReadKeyCode(), 0xFE) << "the break was lost";
  EXPECT_EQ(ReadKeyCode(), 'X');
}

TEST_F(KeyboardTest, LastKeystrokeReadIsThePairOfTheLastReadAndItsOrigin) {
  Start({{'a', 0x1E}, {0xE0, 0x4B}, {0xE0, 0x4B}});
  EXPECT_EQ(LastKeystrokeOrigin(), KeystrokeOrigin::None);
  EXPECT_EQ(LastKeystrokeRead(), (Keystroke{0, 0}));
  InitKeyboard();
  EXPECT_EQ(LastKeystrokeRead(), (Keystroke{0xFF, 0xFF})) << "the probe's own read";
  EXPECT_EQ(LastKeystrokeOrigin(), KeystrokeOrigin::Buffer);

  const Keystroke early[] = {{'q', 0x10}};
  TypeAhead(early, 1);
  const struct {
    uint16_t function;
    // This labels the row in the trace and, as FEh, tells the loop to queue a break; it is not
    // compared with a result.
    KeyCode code;
    Keystroke pair;
    KeystrokeOrigin origin;
  } reads[] = {
      {0x1000, 'q', {'q', 0x10}, KeystrokeOrigin::Buffer},
      {0x1000, 'a', {'a', 0x1E}, KeystrokeOrigin::Source},
      {0x1000, 0xE0, {0xE0, 0x4B}, KeystrokeOrigin::Source},
      // The standard read hands out the grey key as its keypad twin.
      {0x0000, 0x84, {0x00, 0x4B}, KeystrokeOrigin::Source},
      {0x1000, 0xFE, {0x00, 0x00}, KeystrokeOrigin::Buffer},  // the break, noted below
      {0x1000, 'X', kEndOfInputKeystroke, KeystrokeOrigin::EndOfInput},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(Hex(read.code));
    // The break is noted only when its row is reached. Queued earlier, it would overtake the keys
    // from the script, because the buffer is served first.
    if (read.code == 0xFE) {
      NoteBreakKeystroke();
    }
    const uint16_t ax = Call(read.function).ax;
    EXPECT_EQ(ax, read.pair.scan_code << 8 | read.pair.character);
    EXPECT_EQ(LastKeystrokeRead(), read.pair);
    EXPECT_EQ(LastKeystrokeOrigin(), read.origin);
  }
  Call(0x1100);  // a status call reads nothing
  EXPECT_EQ(LastKeystrokeOrigin(), KeystrokeOrigin::EndOfInput);
  ResetKeyboardService();
  EXPECT_EQ(LastKeystrokeOrigin(), KeystrokeOrigin::None);
}

// --- The reader --------------------------------------------------------------

// ScanCodeTable rebuilt from the families of keys.
std::array<uint8_t, 256> ExpectedScanCodeTable() {
  // Entries start at zero, so a scan code that no family below fills is expected to have no key
  // code.
  std::array<uint8_t, 256> t{};
  t[0x00] = 0xFE;  // Ctrl-Break
  t[0x0F] = 0x8A;  // Shift-Tab
  const struct {
    uint8_t first_scan;
    const char* letters;
  } rows[] = {{0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
  for (const auto& row : rows) {
    for (uint8_t i = 0; row.letters[i] != '\0'; ++i) {
      // Scan codes run on along a row of letters, and the code is the capital plus 80h: X is
      // second in the row from 2Ch, so entry 2Dh is 58h + 80h = D8h.
      t[row.first_scan + i] = static_cast<uint8_t>(row.letters[i] + 0x80);
    }
  }
  for (uint8_t n = 1; n <= 12; ++n) {
    // F1 to F10 have consecutive scan codes, while F11 and F12 sit in a later block, so each
    // family needs two bases.
    const bool low = n <= 10;
    // The four lines are the plain, Shift, Ctrl and Alt forms. For n = 11 the plain key is entry
    // 85h with FBh; for n = 12 the Alt form is entry 8Ch with ECh.
    t[low ? 0x3A + n : 0x85 + (n - 11)] = static_cast<uint8_t>(0xF0 + n);
    t[low ? 0x53 + n : 0x87 + (n - 11)] = static_cast<uint8_t>(0xA0 + n);
    t[low ? 0x5D + n : 0x89 + (n - 11)] = static_cast<uint8_t>(0x90 + n);
    t[low ? 0x67 + n : 0x8B + (n - 11)] = static_cast<uint8_t>(0xE0 + n);
  }
  const char digits[] = "1234567890-=";
  for (uint8_t i = 0; i < 12; ++i) {
    // '1' gives B1h at 78h and '0', the tenth, gives B0h at 81h. The count of 12 leaves out the
    // string's terminator.
    t[0x78 + i] = static_cast<uint8_t>(digits[i] + 0x80);
  }
  // Keypad cursor keys by the digit printed on them, Delete FFh.
  const uint8_t keypad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  for (uint8_t digit = 0; digit < 10; ++digit) {
    // The position in the array is the digit: keypad[4] is 4Bh, so that entry becomes 84h.
    t[keypad[digit]] = static_cast<uint8_t>(0x80 + digit);
  }
  t[0x53] = 0xFF;
  // Each pair is a scan code and its key code. They are listed one by one because they follow no
  // common step.
  const uint8_t pairs[][2] = {// Ctrl-PrtSc and Ctrl with a cursor key
                              {0x72, 0x8B},
                              {0x73, 0x8C},
                              {0x74, 0x8E},
                              {0x75, 0x8F},
                              {0x76, 0xAE},
                              {0x77, 0xAF},
                              {0x84, 0x9D},
                              {0x8D, 0x9F},
                              {0x8F, 0x8D},
                              {0x91, 0x9E},
                              {0x92, 0x90},
                              {0x93, 0xA0},
                              // Alt with a cursor key
                              {0x97, 0xED},
                              {0x98, 0xEE},
                              {0x99, 0xEF},
                              {0x9B, 0xDF},
                              {0x9C, 0xBE},
                              {0x9D, 0xBF},
                              {0x9F, 0xDC},
                              {0xA0, 0xDD},
                              {0xA1, 0xDE},
                              {0xA2, 0xDB},
                              {0xA3, 0xF0}};
  for (const auto& pair : pairs) {
    t[pair[0]] = pair[1];
  }
  return t;
}

TEST(ScanCodeTableTest, MatchesTheKeyFamilies) {
  const std::array<uint8_t, 256> expected = ExpectedScanCodeTable();
  for (unsigned scan = 0; scan < 256; ++scan) {
    EXPECT_EQ(ScanCodeTable[scan], expected[scan]) << "scan code " << Hex(scan);
  }
}

TEST(ScanCodeTableTest, HasOneHundredTwentyTwoDistinctHighCodes) {
  std::set<uint8_t> seen;
  int non_zero = 0;
  for (unsigned scan = 0; scan < 256; ++scan) {
    const uint8_t code = ScanCodeTable[scan];
    if (code == 0) {
      continue;
    }
    ++non_zero;
    // Codes from 80h up can't be mistaken for ASCII characters, which the reader returns as they
    // are.
    EXPECT_GE(code, 0x80) << "scan code " << Hex(scan);
    EXPECT_TRUE(seen.insert(code).second) << "duplicate " << Hex(code);
  }
  // The families add up to this: 2 single keys, 26 letters, 48 function key forms, 12 digit row
  // keys, 10 keypad digits, Delete and 23 pairs.
  EXPECT_EQ(non_zero, 122);
  std::vector<unsigned> unused;
  for (unsigned code = 0x80; code < 0x100; ++code) {
    if (seen.count(static_cast<uint8_t>(code)) == 0) {
      unused.push_back(code);
    }
  }
  // There are 128 codes from 80h to FFh, and 122 distinct ones leave exactly six free.
  EXPECT_EQ(unused, (std::vector<unsigned>{0xBA, 0xBB, 0xBC, 0xC0, 0xE0, 0xFD}));
}

TEST_F(KeyboardTest, ReadKeyCodeTranslatesKeysWithoutCharacter) {
  const struct {
    const char* name;
    Keystroke key;
    // A non-zero character is returned untranslated, so a grey key gives E0h here. The standard
    // read clears that character first, so the same key goes through the table: grey Ctrl-Left
    // gives 8Ch.
    KeyCode enhanced;
    KeyCode standard;  // 0 when the standard read skips the key
  } rows[] = {
      {"Ctrl-Break", {0x00, 0x00}, 0xFE, 0xFE},
      {"Shift-Tab", {0x00, 0x0F}, 0x8A, 0x8A},
      {"keypad Delete", {0x00, 0x53}, 0xFF, 0xFF},
      {"grey Delete", {0xE0, 0x53}, 0xE0, 0xFF},
      {"grey Ctrl-Left", {0xE0, 0x73}, 0xE0, 0x8C},
      {"grey Alt-Home", {0x00, 0x97}, 0xED, 0},
      {"F1", {0x00, 0x3B}, 0xF1, 0xF1},
      {"F11", {0x00, 0x85}, 0xFB, 0},
      {"Alt-F12", {0x00, 0x8C}, 0xEC, 0},
      {"Alt-X", {0x00, 0x2D}, 0xD8, 0xD8},
      {"Alt-0", {0x00, 0x81}, 0xB0, 0xB0},
      {"Escape scan code without character", {0x00, 0x01}, 0x00, 0x00},
      {"grey Enter", {0x0D, 0x1C}, 0x0D, 0x0D},
      {"character FFh", {0xFF, 0x00}, 0xFF, 0xFF},
      {"letter", {'x', 0x2D}, 'x', 'x'},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool enhanced : {true, false}) {
      // A marker key behind each row shows whether the row was skipped.
      Start({row.key, {'m', 0x32}});
      // Set by hand instead of by the probe: the service is the enhanced kind in both passes, and
      // only the reader's choice of read differs.
      EnhancedKeyboard = enhanced ? 1 : 0;
      const KeyCode wanted = enhanced ? row.enhanced : row.standard;
      // The skip is worked out from the key, not from a 0 in the standard column, because the
      // Escape row really does read as 00h.
      const bool skipped = !enhanced && StandardReadDrops(row.key);
      EXPECT_EQ(ReadKeyCode(), skipped ? 'm' : wanted) << (enhanced ? "enhanced" : "standard");
    }
  }
}

TEST_F(KeyboardTest, ReadKeyUpperRaisesOnlyLowerCaseLetters) {
  for (const bool enhanced : {true, false}) {
    std::vector<Keystroke> script;
    for (unsigned c = 0; c < 256; ++c) {
      // With scan code 0 no pair counts as grey or enhanced only, so the standard read drops and
      // alters nothing, and both passes share one expectation.
      script.push_back({static_cast<uint8_t>(c), 0x00});
    }
    Start(script);
    EnhancedKeyboard = enhanced ? 1 : 0;
    for (unsigned c = 0; c < 256; ++c) {
      // The pair {00h, 00h} is the break and reads as FEh. 'a' (61h) becomes 41h, and characters
      // from 80h up stay as they are.
      const unsigned expected = c == 0 ? 0xFE : (c >= 'a' && c <= 'z') ? c - 0x20 : c;
      EXPECT_EQ(ReadKeyUpper(), expected) << Hex(c) << (enhanced ? " enhanced" : " standard");
    }
  }
}

}  // namespace
}  // namespace zorvik
