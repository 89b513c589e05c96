// Tests of the key inspector: its lines, and whole runs over scripted
// keystrokes (the in-memory screen). The runs over a terminal's bytes are
// in terminal/inspector_bytes_test.cpp.
#include "dialogue/key_inspector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "keyboard/keyboard.h"
#include "keyboard/testing/scripted_source.h"
#include "shortstr/counted_string.h"
#include "tests/support/screen_rows.h"

namespace zorvik {
namespace {

// The bytes travel as a span with their own length, so an empty string becomes an empty span,
// which the formatter shows as "(no bytes)".
std::string Line(const std::string& bytes, Keystroke pair, KeyCode code) {
  CountedString line;
  FormatKeyLine({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, pair, code, line);
  return std::string(View(line));
}

// Each row fixes the columns as well as the text. Five bytes take 5 * 2 digits and 4 blanks, which
// fill the 14-column field exactly. Fewer are padded, so the pair still starts in column 18; more
// push everything after them to the right.
TEST(FormatKeyLineTest, Fields) {
  const std::string kitty_keypad_delete = "\x1b[57426u";
  // One byte over kMaxShownKeyBytes: ESC, "[", ten digits and "u" make 13, so 11 are shown and
  // then the cut. The table's row before it has 12 bytes and is shown whole.
  const std::string thirteen = "\x1b[1234567890u";
  const std::string longest = "\x1b\x1b[" + std::string(29, '1') + "u";
  const struct {
    std::string bytes;
    Keystroke pair;
    KeyCode code;
    std::string line;
  } rows[] = {
      {"\x1b[15~", {0x00, 0x3F}, 0xF5, "1b 5b 31 35 7e   00/3F   F5h   F5"},
      {"x", {'x', 0x2D}, 'X', "78               78/2D   58h   x"},
      {"\x1b[D", {0xE0, 0x4B}, 0xE0, "1b 5b 44         E0/4B   E0h   Grey Left"},
      {"", {0x00, 0x00}, 0xFE, "(no bytes)       00/00   FEh   Break"},
      {"\xc3", {0xC3, 0x00}, 0xC3, "c3               C3/00   C3h   Byte C3h"},
      // A longer string widens its field; beyond twelve bytes it is cut.
      {kitty_keypad_delete,
       {0x00, 0x53},
       0xFF,
       "1b 5b 35 37 34 32 36 75   00/53   FFh   Keypad Delete (.)"},
      {"\x1b[123456789u",
       {0x00, 0x02},
       0x00,
       "1b 5b 31 32 33 34 35 36 37 38 39 75   00/02   00h   Unknown 00/02"},
      {thirteen,
       {0x00, 0x02},
       0x00,
       "1b 5b 31 32 33 34 35 36 37 38 39 ...   00/02   00h   Unknown 00/02"},
      {longest,
       {0x00, 0x76},
       0x8F,
       "1b 1b 5b 31 31 31 31 31 31 31 31 ...   00/76   8Fh   Ctrl-Keypad Page Down (3)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Line(row.bytes, row.pair, row.code), row.line);
  }
  // The widest first field: 11 bytes and the cut take 32 + 4 = 36 columns, one more than 12 whole
  // bytes. Gaps, pair and code add 17 and this name 25, which makes 78.
  EXPECT_LE(Line(longest, {0x00, 0x76}, 0x8F).size(), 80u);
}

// --- Whole runs on the in-memory screen ----------------------------------------

TEST(KeyInspectorScreenTest, FrameKeysAndTheWayOut) {
  // The script holds no break, so the run ends at the end of input, which adds no line. The first
  // pair also shows that the code is upper case (41h) while the name keeps the typed "a".
  const std::vector<Keystroke> keys = {{'a', 0x1E}, {0x00, 0x3B}, {0xE0, 0x48}};
  ScriptedKeySource source(keys.data(), keys.size());
  ResetKeyboardService();
  AttachKeySource(&source);
  EXPECT_EQ(RunKeyInspectorWith(nullptr, InspectorOutput::Screen, -1, -1), 0);
  // The source is a local of this test, so it is detached before it is destroyed.
  AttachKeySource(nullptr);
  EXPECT_EQ(TrimmedRow(1), "   ZORVIK v" ZORVIK_VERSION " key inspector");
  EXPECT_EQ(TrimmedRow(2), std::string(80, '='));
  EXPECT_EQ(TrimmedRow(3), "bytes received   pair    code  name");
  EXPECT_EQ(TrimmedRow(4), "(no bytes)       61/1E   41h   a");
  EXPECT_EQ(TrimmedRow(5), "(no bytes)       00/3B   F1h   F1");
  EXPECT_EQ(TrimmedRow(6), "(no bytes)       E0/48   E0h   Grey Up");
  for (int row = 7; row <= 25; ++row) {
    EXPECT_EQ(TrimmedRow(row), "") << "row " << row << ": the rule and the legend go at the end";
  }
  // Close leaves the cursor one row below the last line: three keys fill rows 4 to 6.
  EXPECT_EQ(ConsoleScreen().cursor_row, 7);
  EXPECT_EQ(ConsoleScreen().cursor_column, 1);
}

TEST(KeyInspectorScreenTest, HistoryScrollsBetweenTheFixedRows) {
  // F1 to F10, Shift-F1 to Shift-F10, Ctrl-F1 to Ctrl-F10.
  std::vector<Keystroke> keys;
  for (const uint8_t first : {0x3B, 0x54, 0x5E}) {
    for (uint8_t i = 0; i < 10; ++i) {
      keys.push_back({0x00, static_cast<uint8_t>(first + i)});
    }
  }
  // The break after the last of them ends the run.
  ScriptedKeySource source(keys.data(), keys.size());
  source.InterruptBefore(keys.size(), [] {  // as SIGINT from the terminal
    // The pending break is what the inspector has to take itself; the keystroke is what gives the
    // break its line.
    NoteBreak();
    NoteBreakKeystroke();
  });
  ResetKeyboardService();
  AttachKeySource(&source);
  EXPECT_EQ(RunKeyInspectorWith(nullptr, InspectorOutput::Screen, -1, -1), 0)
      << "the break ends the inspector itself, not through the console";
  AttachKeySource(nullptr);
  EXPECT_FALSE(TakePendingBreak());
  EXPECT_EQ(TrimmedRow(3), "bytes received   pair    code  name");
  // 30 keys and the break: 31 lines, the last 19 on rows 4 to 22.
  EXPECT_EQ(TrimmedRow(4), "(no bytes)       00/56   A3h   Shift-F3");
  // 31 lines on 19 rows push the first 12 off, so row 4 starts with the 13th, Shift-F3 (54h + 2 =
  // 56h), and the 30th stands here.
  EXPECT_EQ(TrimmedRow(21), "(no bytes)       00/67   9Ah   Ctrl-F10");
  EXPECT_EQ(TrimmedRow(22), "(no bytes)       00/00   FEh   Break");
  EXPECT_EQ(TrimmedRow(23), "");
  EXPECT_EQ(TrimmedRow(24), "");
  EXPECT_EQ(ConsoleScreen().cursor_row, 23);
}

TEST(KeyInspectorScreenTest, LegendAndCursorWhileWaiting) {
  // The screen as it stands when the second key is asked for.
  const Keystroke f5{0x00, 0x3F};
  ScriptedKeySource script(&f5, 1);
  Screen screen;
  int asked = 0;
  WatchedKeySource source(script, [&] {
    // asked is 0 at the first request and 1 at the second, when the line of F5 is drawn. A copy is
    // needed because Close wipes rows 23 and 24 before the run returns.
    if (asked++ == 1) {
      screen = ConsoleScreen();
    }
  });
  ResetKeyboardService();
  AttachKeySource(&source);
  EXPECT_EQ(RunKeyInspectorWith(nullptr, InspectorOutput::Screen, -1, -1), 0);
  AttachKeySource(nullptr);
  const auto row = [&screen](int r) { return RowOf(screen, r); };
  EXPECT_EQ(row(4).substr(0, 35), "(no bytes)       00/3F   F5h   F5  ");
  EXPECT_EQ(row(23), std::string(80, '='));
  const std::string legend = "pair: character/scan code   code: the key code read   Ctrl-C ends";
  EXPECT_EQ(row(24), legend + std::string(80 - legend.size(), ' '));
  EXPECT_EQ(screen.cursor_row, 24);
  // The legend has 65 characters, so the cursor waits in column 67, with one blank between. Show
  // has to put it back there after each line.
  EXPECT_EQ(screen.cursor_column, legend.size() + 2);
}

}  // namespace
}  // namespace zorvik
