// The in-memory console: every operation on small fixtures, and the break.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/mirror.h"
#include "keyboard/keyboard.h"
#include "tests/support/screen_rows.h"

namespace zorvik {
namespace {

// Drives the console through its public operations and reads the outcome back from the in-memory
// screen, mostly as rows of text without their trailing blanks. The screen, the mirror, the host
// and the pending break are shared state inside the console, so the fixture resets the screen and
// the break and removes the mirror before each test. Tests of a break that ends the program run in
// a child process; there the mirror and host doubles print to standard error, and the printed
// order is what the test checks.
void Write(const std::string& text) { WriteText(FromView(text)); }

// Each row r gets "row<r>" at column 1; cursor left at column 1, row 1.
void FillNumberedRows() {
  // The longest text, "row25", is five characters, so no write reaches column 80 and nothing
  // scrolls while the rows are filled.
  for (uint8_t r = 1; r <= kScreenRows; ++r) {
    GotoColumnRow(1, r);
    Write("row" + std::to_string(r));
  }
  GotoColumnRow(1, 1);
}

// Both checks are non-fatal, so a wrong column does not hide a wrong row. Failures are reported at
// these lines, which is why callers that loop over cases add a trace.
void ExpectCursor(uint8_t column, uint8_t row) {
  EXPECT_EQ(ConsoleScreen().cursor_column, column);
  EXPECT_EQ(ConsoleScreen().cursor_row, row);
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host is not reset here, so a test that sets one in this process has to take it back
    // itself. InitConsole also drops a break left pending, which would otherwise end the test
    // program at its first write.
    SetScreenMirror(nullptr);
    InitConsole();
  }
};

TEST_F(ConsoleTest, StartsBlankWithCursorHome) {
  // SetUp has already blanked the screen; without this text the test would pass even if
  // InitConsole did nothing.
  Write("junk");
  InitConsole();
  for (uint8_t r = 1; r <= kScreenRows; ++r) {
    for (const uint8_t cell : ConsoleScreen().cells[r - 1]) {
      ASSERT_EQ(cell, ' ') << "row " << int{r};
    }
  }
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, WriteMovesRightAndWrapsAfterColumn80) {
  GotoColumnRow(78, 4);
  // A, B and C fill columns 78 to 80; D and E land on columns 1 and 2 of row 5, leaving the cursor
  // on column 3.
  Write("ABCDE");
  EXPECT_EQ(TrimmedRow(4), std::string(77, ' ') + "ABC");
  EXPECT_EQ(TrimmedRow(5), "DE");
  ExpectCursor(3, 5);

  // Exactly at column 80 the cursor goes to the next row at once.
  GotoColumnRow(80, 10);
  WriteText('Z');
  EXPECT_EQ(TrimmedRow(10), std::string(79, ' ') + "Z");
  ExpectCursor(1, 11);
  EXPECT_EQ(TrimmedRow(11), "");
}

TEST_F(ConsoleTest, WritingPastRow25MovesTheScreenUp) {
  FillNumberedRows();
  GotoColumnRow(79, 25);
  Write("xy");  // 'y' on column 80 of row 25: the screen moves up at once
  EXPECT_EQ(TrimmedRow(1), "row2");
  EXPECT_EQ(TrimmedRow(23), "row24");
  // The old row 25, now on row 24: five characters of "row25", 73 blanks up to column 78, then
  // "xy" on columns 79 and 80.
  EXPECT_EQ(TrimmedRow(24), "row25" + std::string(73, ' ') + "xy");
  EXPECT_EQ(TrimmedRow(25), "");
  ExpectCursor(1, 25);
  Write("z");
  EXPECT_EQ(TrimmedRow(25), "z");
  EXPECT_EQ(TrimmedRow(1), "row2") << "a write that stays on row 25 does not scroll";
}

TEST_F(ConsoleTest, ControlCharacters) {
  struct Case {
    const char* name;
    uint8_t column, row;
    std::string text;
    uint8_t want_column, want_row;
    std::string want_row_text;  // the starting row afterwards
  };
  // In the first case 'a' and 'b' fill columns 5 and 6, the cursor stands on 7, and the backspace
  // takes it to 6 with 'b' still in its cell. In the third, 'a' on column 80 has already wrapped
  // to row 4, so the backspace stops at column 1 there and does not return to row 3.
  const std::vector<Case> cases = {
      {"backspace steps left, cell kept", 5, 3, "ab\b", 6, 3, "    ab"},
      {"backspace stops at column 1", 2, 3, "\b\b\b", 1, 3, ""},
      {"backspace after wrap stays on new row", 80, 3, "a\b", 1, 4, std::string(79, ' ') + "a"},
      {"carriage return to column 1", 40, 3, "q\r", 1, 3, std::string(39, ' ') + "q"},
      {"line feed keeps the column", 40, 3, "q\n", 41, 4, std::string(39, ' ') + "q"},
      {"CR LF", 10, 3, "^C\r\n", 1, 4, "         ^C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share row 3, so text left by one would show up in the row expected by the next.
    InitConsole();
    GotoColumnRow(c.column, c.row);
    Write(c.text);
    ExpectCursor(c.want_column, c.want_row);
    EXPECT_EQ(TrimmedRow(c.row), c.want_row_text);
  }
}

TEST_F(ConsoleTest, LineFeedOnRow25Scrolls) {
  FillNumberedRows();
  GotoColumnRow(7, 25);
  Write("\n");
  EXPECT_EQ(TrimmedRow(1), "row2");
  EXPECT_EQ(TrimmedRow(24), "row25");
  EXPECT_EQ(TrimmedRow(25), "");
  ExpectCursor(7, 25);
}

TEST_F(ConsoleTest, GotoColumnRowIgnoresPositionsOffTheScreen) {
  struct Case {
    uint8_t column, row;
    bool moves;
  };
  // Several refused positions have one valid coordinate, such as column 81 on row 5: the valid
  // half must not be applied on its own.
  const std::vector<Case> cases = {
      {1, 1, true},   {80, 25, true}, {80, 1, true},  {1, 25, true},     {0, 5, false},
      {81, 5, false}, {5, 0, false},  {5, 26, false}, {255, 255, false}, {0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << int{c.column} << " row " << int{c.row});
    // No case in the table names this cell, so a cursor still here afterwards means that the
    // position was ignored.
    GotoColumnRow(40, 12);
    GotoColumnRow(c.column, c.row);
    if (c.moves) {
      ExpectCursor(c.column, c.row);
    } else {
      ExpectCursor(40, 12);
    }
  }
}

TEST_F(ConsoleTest, ClearToLineEndBlanksFromTheCursor) {
  GotoColumnRow(1, 6);
  // Eighty characters fill the row and wrap the cursor to column 1 of row 7, where "next" then
  // lands without another move.
  Write(std::string(80, '#'));
  Write("next");
  GotoColumnRow(30, 6);
  ClearToLineEnd();
  EXPECT_EQ(TrimmedRow(6), std::string(29, '#'));
  EXPECT_EQ(TrimmedRow(7), "next") << "the next row is untouched";
  ExpectCursor(30, 6);
  GotoColumnRow(1, 6);
  ClearToLineEnd();
  EXPECT_EQ(TrimmedRow(6), "");
}

TEST_F(ConsoleTest, ClearScreenBlanksAllAndHomes) {
  FillNumberedRows();
  GotoColumnRow(50, 20);
  ClearScreen();
  for (uint8_t r = 1; r <= kScreenRows; ++r) {
    EXPECT_EQ(TrimmedRow(r), "") << "row " << int{r};
  }
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, DeleteAndInsertLine) {
  struct Case {
    uint8_t row;
    bool insert;
  };
  for (const Case c : {Case{1, false}, Case{12, false}, Case{25, false}, Case{1, true},
                       Case{12, true}, Case{25, true}}) {
    SCOPED_TRACE(::testing::Message() << (c.insert ? "insert" : "delete") << " at " << int{c.row});
    // Needed because filling does not erase: after a delete at row 1, row 9 holds "row10", and
    // writing "row9" over it would leave "row90".
    InitConsole();
    FillNumberedRows();
    GotoColumnRow(9, c.row);
    if (c.insert) {
      InsertLine();
    } else {
      DeleteLine();
    }
    ExpectCursor(9, c.row);
    // For row 12, a delete puts "row13" on row 12 and blanks row 25; an insert blanks row 12, puts
    // "row12" on row 13 and loses "row25". At row 25 both simply blank the row.
    for (uint8_t r = 1; r <= kScreenRows; ++r) {
      std::string want;
      if (r < c.row) {
        want = "row" + std::to_string(r);
      } else if (c.insert) {
        want = r == c.row ? "" : "row" + std::to_string(r - 1);
      } else {
        want = r == kScreenRows ? "" : "row" + std::to_string(r + 1);
      }
      EXPECT_EQ(TrimmedRow(r), want) << "row " << int{r};
    }
  }
}

// The dialogue's history scroll: rows 4..22 move up, row 22 ends blank and
// the frame around the history area is where it was.
TEST_F(ConsoleTest, HistoryScrollKeepsTheFrame) {
  FillNumberedRows();
  GotoColumnRow(1, 3);
  // This also pulls rows 23 to 25 up by one and leaves row 25 blank. The insert at row 22 pushes
  // them back down, and only that blank row falls off the bottom.
  DeleteLine();
  GotoColumnRow(1, 22);
  InsertLine();
  for (uint8_t r = 1; r <= kScreenRows; ++r) {
    std::string want = "row" + std::to_string(r);
    if (r >= 3 && r <= 21) {
      want = "row" + std::to_string(r + 1);
    } else if (r == 22) {
      want = "";
    }
    EXPECT_EQ(TrimmedRow(r), want) << "row " << int{r};
  }
  ExpectCursor(1, 22);
}

// Prints the screen's row 5, the cursor and whether the key buffer was empty
// when the console discarded pending input; the death tests match it.
class ReportingMirror : public ScreenMirror {
 public:
  void Changed(const Screen& screen, bool operation_done) override {
    // The console also reports with false just before it scrolls; skipping those calls leaves one
    // printed entry for each finished operation.
    if (operation_done) {
      std::fprintf(stderr, "[row5=%s cursor=%d,%d]", TrimmedRow(5).c_str(), screen.cursor_column,
                   screen.cursor_row);
    }
  }
  void LineDeleted(uint8_t) override {}
  void LineInserted(uint8_t) override {}
  // The console empties the key buffer before it calls this, so "empty" in the output also proves
  // that order.
  void DiscardPendingInput() override {
    Registers r;
    r.ax = 0x1100;
    SoftwareInterrupt(kKeyboardInterrupt, r);
    std::fprintf(stderr, "[keys %s]", (r.flags & kZeroFlag) != 0 ? "empty" : "waiting");
  }
};

bool QueueKeystroke(uint8_t character, uint8_t scan_code) {
  Registers r;
  r.ax = 0x0500;
  // The scan code goes in the high byte and the character in the low one: 'a' (61h) with scan code
  // 1Eh gives 1E61h. A zero low byte of ax afterwards counts as success.
  r.cx = static_cast<uint16_t>(scan_code << 8 | character);
  SoftwareInterrupt(kKeyboardInterrupt, r);
  return (r.ax & 0xFF) == 0;
}

TEST_F(ConsoleTest, BreakEndsTheProgramAtTheNextWrite) {
  static ReportingMirror mirror;
  // "AB" goes to columns 7 and 8 and is shown with the cursor on 9 before the break is acted on;
  // "^C" then follows on the same row, and CR LF moves to column 1 of row 6. The pattern is
  // anchored only at its end, since the earlier operations print too.
  EXPECT_EXIT(
      {
        ResetKeyboardService();
        SetScreenMirror(&mirror);
        GotoColumnRow(7, 5);
        NoteBreak();
        // Only WriteText acts on the break.
        GotoColumnRow(7, 5);
        ClearToLineEnd();
        DeleteLine();
        InsertLine();
        if (QueueKeystroke('a', 0x1E)) {
          // The pattern requires this marker, so "[keys empty]" cannot pass merely because no
          // keystroke was ever queued.
          std::fprintf(stderr, "[queued]");
        }
        Write("AB");
        std::fprintf(stderr, "[still running]");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255),
      R"(\[queued\]\[row5=      AB cursor=9,5\]\[keys empty\]\[row5=      AB\^C cursor=1,6\]$)");
}

TEST_F(ConsoleTest, BreakOnASingleCharacterWriteAndForgottenByInit) {
  // Both breaks would give exit code 255, so the marker tells them apart: had InitConsole kept the
  // first, the program would end before printing it. No mirror is installed, so the marker is the
  // whole output.
  EXPECT_EXIT(
      {
        NoteBreak();
        InitConsole();  // forgets it
        WriteText('x');
        std::fprintf(stderr, "[after x]");
        NoteBreak();
        GotoColumnRow(80, 25);
        WriteText('y');  // scrolls, then "^C" on row 25 and another scroll
        std::fprintf(stderr, "[still running]");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), R"(^\[after x\]$)");
}

TEST_F(ConsoleTest, TakenBreakIsForgotten) {
  EXPECT_FALSE(TakePendingBreak());
  NoteBreak();
  EXPECT_TRUE(TakePendingBreak());
  EXPECT_FALSE(TakePendingBreak());
  // Runs in the test process itself: a break still pending would end the whole test program here.
  Write("goes on");
  EXPECT_EQ(ConsoleScreen().cursor_column, 8);
}

// Records what the console asks of its host. End reports its code and then
// returns or leaves with 7, so a death test sees who ended the program.
class RecordingHost final : public ConsoleHost {
 public:
  explicit RecordingHost(bool end_returns) : end_returns_(end_returns) {}
  void Start() override {
    ++starts;
    const Screen& screen = ConsoleScreen();
    // Enough to detect a late reset, because the test writes "junk" first, which changes the first
    // cell and moves the cursor to column 5.
    blank_at_start = screen.cells[0][0] == ' ' && screen.cursor_column == 1;
  }
  void End(int exit_code) override {
    std::fprintf(stderr, "[host ends %d]", exit_code);
    if (!end_returns_) {
      // Leaves at once with a code the console never uses, so 7 can only mean that the host ended
      // the program.
      std::_Exit(7);
    }
  }
  int starts = 0;
  bool blank_at_start = false;

 private:
  bool end_returns_;
};

TEST_F(ConsoleTest, HostStartsAfterTheResetAndEndsTheBreak) {
  RecordingHost host(false);
  Write("junk");
  SetConsoleHost(&host);
  InitConsole();
  // The console keeps just the pointer, so it is taken back before the local host goes out of
  // scope. The InitConsole that follows must not count as a start.
  SetConsoleHost(nullptr);
  InitConsole();
  EXPECT_EQ(host.starts, 1) << "started by each InitConsole while set, and only then";
  EXPECT_TRUE(host.blank_at_start) << "started before the screen was reset";

  // When End returns, the console itself goes on to exit with 255; when End leaves, its own code 7
  // stands. The host is asked to end with 255 either way.
  for (const bool end_returns : {false, true}) {
    RecordingHost ending(end_returns);
    EXPECT_EXIT(
        {
          SetConsoleHost(&ending);
          NoteBreak();
          Write("A");
          std::exit(0);
        },
        ::testing::ExitedWithCode(end_returns ? 255 : 7), R"(^\[host ends 255\]$)")
        << (end_returns ? "an End that returns" : "an End that leaves");
  }
}

}  // namespace
}  // namespace zorvik
