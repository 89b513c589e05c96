// The display: a model VT terminal fed with the display's bytes must show
// the in-memory screen after every console operation, on terminals of
// several sizes, and the common dialogue steps must cost few bytes. Every
// test that feeds a model runs on each model terminal the build has
// (model_terminal.h): the project's own and libvterm.
#include "console/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "console/mirror.h"
#include "console/testing/model_terminal.h"
#include "tests/support/printable.h"

namespace zorvik {
namespace {

// Forwards the console's reports to a Display, feeds its bytes to a model
// terminal and checks the model after every operation.
class ModelMirror : public ScreenMirror {
 public:
  ModelMirror(vt::ModelKind model, int columns, int rows)
      : terminal(vt::MakeModelTerminal(model, columns, rows, "z")),
        columns_(columns),
        rows_(rows) {}

  // The first repaint clears the rows below the screen; from then on they
  // are filled with "z" to show that nothing the display sends reaches them.
  void Start() {
    display.Repaint(ConsoleScreen(), static_cast<uint16_t>(columns_), static_cast<uint16_t>(rows_));
    const bool check = check_every_operation;
    check_every_operation = false;
    Flush();
    check_every_operation = check;
    for (int r = 26; r <= rows_; ++r) {
      EXPECT_EQ(terminal->Row(r), std::string(columns_, ' '))
          << "row " << r << " after the repaint";
      terminal->FillRow(r, "z");
    }
    if (check_every_operation) {
      ExpectModelShowsScreen();
    }
  }
  // With lazy_cursor the mirror works as the terminal layer does: the text
  // of each operation goes out at once, the cursor only at Wait(), where the
  // program would wait for a key. The model is then checked at each Wait().
  void Changed(const Screen& screen, bool operation_done) override {
    display.Sync(screen, operation_done && !lazy_cursor);
    if (operation_done) {
      const bool check = check_every_operation;
      check_every_operation = check && !lazy_cursor;
      Flush();
      check_every_operation = check;
    }
  }
  size_t Wait() {
    display.Sync(ConsoleScreen(), true);
    Flush();
    return last_bytes.size();
  }
  void LineDeleted(uint8_t row) override { display.DeleteLine(row); }
  void LineInserted(uint8_t row) override { display.InsertLine(row); }
  void DiscardPendingInput() override {}

  void Flush() {
    last_bytes.assign(display.Output());
    display.ClearOutput();
    terminal->Feed(last_bytes);
    total_bytes += last_bytes.size();
    if (check_every_operation) {
      ExpectModelShowsScreen();
    }
  }

  // The model's top-left band equals the screen, columns right of 80 on it
  // are blank, rows below 25 keep the "z" put there after the first repaint,
  // and the cursor stands on the screen's cursor.
  void ExpectModelShowsScreen() {
    const Screen& screen = ConsoleScreen();
    const int shown = std::min(rows_, 25);
    for (int r = 1; r <= shown; ++r) {
      std::string want;
      for (const uint8_t c : screen.cells[r - 1]) {
        want += CellGlyph(c);
      }
      ASSERT_EQ(terminal->Row(r, 1, 80), want) << "row " << r << " after " << step;
      if (columns_ > 80) {
        ASSERT_EQ(terminal->Row(r, 81), std::string(columns_ - 80, ' ')) << "row " << r;
      }
    }
    for (int r = shown + 1; r <= rows_; ++r) {
      ASSERT_EQ(terminal->Row(r), std::string(columns_, 'z')) << "row " << r << " after " << step;
    }
    ASSERT_EQ(terminal->cursor_row(), std::min<int>(screen.cursor_row, shown)) << step;
    ASSERT_EQ(terminal->cursor_column(), screen.cursor_column) << step;
    ASSERT_FALSE(terminal->pending_wrap()) << step;
    ASSERT_TRUE(terminal->unknown().empty()) << terminal->unknown().front() << " after " << step;
  }

  Display display;
  std::unique_ptr<vt::ModelTerminal> terminal;
  std::string last_bytes;
  size_t total_bytes = 0;
  bool check_every_operation = true;
  bool lazy_cursor = false;
  std::string step;

 private:
  int columns_, rows_;
};

void Write(const std::string& text) { WriteText(FromView(text)); }

// The dialogue's screen routines, as the dialogue uses the console.
void CursorAt(uint8_t row, uint8_t column) { GotoColumnRow(column, row); }
void ShowPrompt(const std::string& text) {
  CursorAt(24, 1);
  Write(text);
  WriteText(' ');
  ClearToLineEnd();
}
void DrawFrame() {
  ClearScreen();
  CursorAt(1, 4);
  Write("ZORVIK v1.1 (32 bit integer)");
  for (const uint8_t row : {2, 23}) {
    CursorAt(row, 1);
    for (int i = 0; i < 80; ++i) {
      WriteText('=');
    }
  }
}
void AdvanceRow(uint8_t& row) {
  if (row < 22) {
    ++row;
    return;
  }
  CursorAt(3, 1);
  DeleteLine();
  CursorAt(22, 1);
  InsertLine();
}
const std::string kPrompt = "Number (Enter: new bases, X: exit):";

// One history line as the dialogue draws it: the typed number echoed key by
// key, the from-suffix, the result and its suffix, the prompt, the next row.
void NumberLine(uint8_t& row, const std::string& typed, const std::string& result) {
  CursorAt(row, 7);
  for (const char c : typed) {
    WriteText(static_cast<uint8_t>(c));
  }
  Write(" H");
  CursorAt(row, 47);
  Write(result);
  Write(" B");
  ShowPrompt(kPrompt);
  AdvanceRow(row);
}

struct Size {
  int columns, rows;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }

// The tests below run once on each model terminal; the parameter names the
// model.
class ModelTest : public ::testing::TestWithParam<vt::ModelKind> {
 protected:
  vt::ModelKind model() const { return GetParam(); }
};

std::string ModelTestName(const ::testing::TestParamInfo<vt::ModelKind>& info) {
  return std::string(vt::ModelName(info.param));
}

class DisplayTest : public ::testing::TestWithParam<std::tuple<vt::ModelKind, Size>> {
 protected:
  void SetUp() override { SetScreenMirror(nullptr); }
  void TearDown() override { SetScreenMirror(nullptr); }
};

// A scripted series covering every operation, wraps and scrolls; the model
// is checked after each one (ModelMirror::Flush).
TEST_P(DisplayTest, ModelTerminalFollowsEveryOperation) {
  const auto [model, size] = GetParam();
  SCOPED_TRACE(::testing::Message()
               << vt::ModelName(model) << " " << size.columns << "x" << size.rows);
  ModelMirror mirror(model, size.columns, size.rows);
  InitConsole();
  SetScreenMirror(&mirror);
  mirror.Start();
  mirror.ExpectModelShowsScreen();

  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"frame", [] { DrawFrame(); }},
      {"prompt", [] { ShowPrompt("From base: B, O, H, U, D or X to exit"); }},
      {"shorter prompt", [] { ShowPrompt(kPrompt); }},
      {"history",
       [] {
         uint8_t row = 3;
         const std::string binary(32, '1');
         for (int line = 0; line < 26; ++line) {
           // A 32-digit binary result with its suffix ends at column 80.
           NumberLine(row, "FFFFFFFF", line % 3 == 0 ? binary : "1010");
         }
       }},
      {"binary at column 80 on row 22",
       [] {
         CursorAt(22, 47);
         Write(std::string(32, '0') + " B");
       }},
      {"erase keys",
       [] {
         CursorAt(22, 7);
         Write("ABC");
         for (int i = 0; i < 3; ++i) {
           Write("\b \b");
         }
       }},
      {"wrap across rows",
       [] {
         CursorAt(10, 70);
         Write(std::string(30, 'w'));
       }},
      {"scroll the whole screen",
       [] {
         CursorAt(25, 75);
         Write("0123456789abcdefghijklmnopqrstuvwxyz" + std::string(170, '.'));
       }},
      {"line feeds at row 25",
       [] {
         CursorAt(25, 40);
         Write("\n\n\nrest\r\nnext");
       }},
      {"delete and insert rows",
       [] {
         for (const uint8_t row : {1, 13, 24, 25}) {
           CursorAt(row, 33);
           DeleteLine();
           InsertLine();
           Write("back");
         }
       }},
      {"clear to line end",
       [] {
         CursorAt(5, 1);
         Write(std::string(80, 'k'));
         CursorAt(5, 78);
         ClearToLineEnd();
         CursorAt(5, 20);
         ClearToLineEnd();
         CursorAt(5, 1);
         ClearToLineEnd();
       }},
      {"control and high bytes",
       [] {
         CursorAt(6, 1);
         std::string all;
         for (int c = 0; c < 256; ++c) {
           if (c != 8 && c != 10 && c != 13) {
             all += static_cast<char>(c);
           }
         }
         Write(all);
       }},
      {"off-screen positions",
       [] {
         GotoColumnRow(0, 3);
         GotoColumnRow(81, 3);
         GotoColumnRow(3, 26);
         WriteText('!');
       }},
      {"clear", [] { ClearScreen(); }},
  };
  for (const auto& [name, run] : steps) {
    mirror.step = name;
    run();
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayTest,
                         ::testing::Combine(::testing::ValuesIn(vt::ModelKinds()),
                                            ::testing::Values(Size{80, 25}, Size{80, 24},
                                                              Size{100, 30})),
                         [](const auto& info) {
                           const Size size = std::get<Size>(info.param);
                           return std::string(vt::ModelName(std::get<vt::ModelKind>(info.param))) +
                                  "_" + std::to_string(size.columns) + "x" +
                                  std::to_string(size.rows);
                         });

// The bytes the common steps cost on an 80x25 terminal.
// What the terminal is sent for the dialogue's typical steps, with the
// cursor placed as the terminal layer places it: when the program waits.
class DisplayCostTest : public ModelTest {
 protected:
  void SetUp() override {
    InitConsole();
    mirror_.lazy_cursor = true;
    SetScreenMirror(&mirror_);
    mirror_.Start();
    DrawFrame();
    ShowPrompt(kPrompt);
    mirror_.Wait();
  }
  void TearDown() override { SetScreenMirror(nullptr); }

  // Bytes sent while `run` works and then while the program waits for a key.
  size_t Cost(const std::function<void()>& run) {
    const size_t before = mirror_.total_bytes;
    run();
    mirror_.Wait();
    return mirror_.total_bytes - before;
  }

  ModelMirror mirror_{model(), 80, 25};
};

INSTANTIATE_TEST_SUITE_P(Models, DisplayCostTest, ::testing::ValuesIn(vt::ModelKinds()),
                         ModelTestName);

TEST_P(DisplayCostTest, EchoedKeyIsOneByte) {
  Cost([] { CursorAt(3, 7); });
  const std::string typed = "7fFz-";
  for (const char c : typed) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Cost([c] { WriteText(static_cast<uint8_t>(c)); }), 1u);
  }
  EXPECT_EQ(mirror_.terminal->Row(3, 7, 11), typed);
}

TEST_P(DisplayCostTest, BackspaceEraseIsThreeBytes) {
  Cost([] {
    CursorAt(3, 7);
    Write("FFFF");
  });
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Cost([] { Write("\b \b"); }), 3u) << "erase " << i;
  }
  EXPECT_EQ(mirror_.terminal->Row(3, 7, 10), "    ");
}

TEST_P(DisplayCostTest, SameTextCostsNothing) {
  // The prompt written again over itself: not a byte.
  EXPECT_EQ(Cost([] { ShowPrompt(kPrompt); }), 0u) << Printable(mirror_.last_bytes);
  // As after a conversion: the same prompt, then the next history row opened
  // (already blank): only the cursor's one move to that row is sent.
  Cost([] { CursorAt(10, 7); });
  EXPECT_EQ(Cost([] {
              ShowPrompt(kPrompt);
              CursorAt(11, 7);
              ClearToLineEnd();
            }),
            1u)
      << Printable(mirror_.last_bytes);
  EXPECT_EQ(mirror_.last_bytes, "\n");
}

TEST_P(DisplayCostTest, HistoryScrollCostsLittleMoreThanALine) {
  uint8_t row = 10;
  const size_t plain = Cost([&] { NumberLine(row, "FF", "11111111"); });
  row = 22;
  const size_t scrolled = Cost([&] { NumberLine(row, "FF", "11111111"); });
  std::printf("history line: %zu bytes; with the scroll: %zu bytes (+%zu)\n", plain, scrolled,
              scrolled - plain);
  EXPECT_LE(scrolled, plain + 16);

  // The scroll itself: CUP to row 3, DL, CUP to row 22, IL.
  row = 22;
  Cost([] { ShowPrompt(kPrompt); });
  const size_t before = mirror_.total_bytes;
  AdvanceRow(row);
  EXPECT_EQ(mirror_.total_bytes - before, 15u);
  mirror_.Wait();
}

TEST_P(DisplayCostTest, AfterColumn80TheCursorIsPlacedExplicitly) {
  Cost([] { CursorAt(22, 47); });
  Cost([] { Write(std::string(32, '1') + " B"); });
  EXPECT_EQ(mirror_.last_bytes, "\x1b[23H");
}

// Old text beyond a row's new end, after a shorter text: blanks written over
// it while they cost no more than EL, EL from four cells on. The span counts
// from the first old character to the last, blanks between them included.
TEST_P(DisplayCostTest, OldTailIsBlankedTheCheaperWay) {
  const struct {
    std::string old_text, want;
  } cases[] = {
      {"ABCD", "\b "},
      {"ABCDEF", "\b\b\b   "},
      {"ABCDEFG", "\rABC\x1b[K"},
      {"ABCDEFGHIJ", "\rABC\x1b[K"},
      {"ABC   G  J", "\b\b\b\b\x1b[K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_text);
    Cost([&] {
      CursorAt(5, 1);
      Write(c.old_text);
    });
    CursorAt(5, 1);
    Write("ABC");
    ClearToLineEnd();
    EXPECT_EQ(Printable(mirror_.last_bytes), Printable(c.want));
    mirror_.Wait();
    EXPECT_EQ(mirror_.terminal->Row(5), "ABC" + std::string(77, ' '));
  }
}

class DisplaySizeNotice : public ModelTest {};
INSTANTIATE_TEST_SUITE_P(Models, DisplaySizeNotice, ::testing::ValuesIn(vt::ModelKinds()),
                         ModelTestName);

TEST_P(DisplaySizeNotice, SilentUntilRepaint) {
  SetScreenMirror(nullptr);
  InitConsole();
  ModelMirror mirror(model(), 70, 20);
  mirror.check_every_operation = false;
  SetScreenMirror(&mirror);
  mirror.display.ShowSizeNotice(70, 20);
  mirror.Flush();
  EXPECT_EQ(mirror.terminal->Row(1),
            "zorvik: needs a terminal of at least 80x24, this one is 70x20" + std::string(9, ' '));
  EXPECT_EQ(mirror.terminal->Row(2), std::string(70, ' '));
  const size_t notice_bytes = mirror.total_bytes;
  DrawFrame();
  EXPECT_EQ(mirror.total_bytes, notice_bytes) << "nothing drawn while too small";

  // A terminal narrower than the notice gets it word by word over as many
  // rows as it takes, so the sizes at its end still show, each whole.
  ModelMirror narrow(model(), 30, 20);
  narrow.check_every_operation = false;
  narrow.display.ShowSizeNotice(30, 20);
  narrow.Flush();
  EXPECT_EQ(narrow.terminal->Row(1), "zorvik: needs a terminal of at");
  EXPECT_EQ(narrow.terminal->Row(2), "least 80x24, this one is 30x20");
  EXPECT_EQ(narrow.terminal->Row(3), std::string(30, ' '));
  // Leaving then puts the cursor on the row after the notice's last one,
  // where the shell's prompt will not cover it, wherever it was asked for.
  char ahead[kLeaveBytesCapacity];
  const std::size_t length =
      narrow.display.LeaveBytes(ConsoleScreen(), LeaveCursorAt::BelowScreen, ahead, sizeof ahead);
  narrow.display.Leave(ConsoleScreen(), LeaveCursorAt::BelowScreen);
  EXPECT_EQ(std::string(ahead, length), std::string(narrow.display.Output())) << "made ahead";
  narrow.Flush();
  EXPECT_EQ(narrow.terminal->cursor_row(), 3);
  EXPECT_EQ(narrow.terminal->cursor_column(), 1);
  EXPECT_TRUE(narrow.terminal->unknown().empty());
  SetScreenMirror(nullptr);

  ModelMirror big(model(), 80, 24);
  big.display.ShowSizeNotice(70, 20);
  big.display.Repaint(ConsoleScreen(), 80, 24);
  big.Flush();
  EXPECT_EQ(big.terminal->Row(2), std::string(80, '='));
}

class DisplayLeave : public ModelTest {};
INSTANTIATE_TEST_SUITE_P(Models, DisplayLeave, ::testing::ValuesIn(vt::ModelKinds()),
                         ModelTestName);

TEST_P(DisplayLeave, ResetsRegionAndPlacesCursor) {
  SetScreenMirror(nullptr);
  InitConsole();
  ModelMirror mirror(model(), 90, 30);
  SetScreenMirror(&mirror);
  mirror.Start();
  DrawFrame();
  CursorAt(23, 1);
  SetScreenMirror(nullptr);
  // The bytes made ahead, for a fault's handler, are those Leave sends.
  char ahead[kLeaveBytesCapacity];
  const std::size_t length =
      mirror.display.LeaveBytes(ConsoleScreen(), LeaveCursorAt::ScreenCursor, ahead, sizeof ahead);
  EXPECT_EQ(mirror.display.LeaveBytes(ConsoleScreen(), LeaveCursorAt::ScreenCursor, ahead, 10), 0u)
      << "none when they do not fit";
  mirror.display.Leave(ConsoleScreen());
  const std::string bytes(mirror.display.Output());
  EXPECT_EQ(bytes, "\x1b[r\x1b[23H\x1b[?25h");
  EXPECT_EQ(std::string(ahead, length), bytes);
  mirror.check_every_operation = false;
  mirror.Flush();
  EXPECT_EQ(mirror.terminal->cursor_row(), 23);
  EXPECT_EQ(mirror.terminal->cursor_column(), 1);
  // With the region reset, a line feed on the last row scrolls the whole
  // terminal: the title leaves row 1.
  mirror.terminal->Feed("\x1b[30H\n");
  EXPECT_EQ(mirror.terminal->Row(1), std::string(80, '=') + std::string(10, ' '));
  EXPECT_FALSE(mirror.display.Active());
}

// Before a suspend: the cursor on the row under the prompt, where the
// shell's report of the stopped job does not cover the screen, or on the
// last row of a 24-row terminal.
TEST_P(DisplayLeave, BelowTheScreen) {
  const struct {
    Size size;
    std::string want;
    int row;
  } cases[] = {
      {{80, 25}, "\x1b[r\x1b[25H\x1b[?25h", 25},
      {{80, 24}, "\x1b[r\x1b[24H\x1b[?25h", 24},
      {{90, 30}, "\x1b[r\x1b[25H\x1b[?25h", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.columns << "x" << c.size.rows);
    SetScreenMirror(nullptr);
    InitConsole();
    ModelMirror mirror(model(), c.size.columns, c.size.rows);
    SetScreenMirror(&mirror);
    mirror.Start();
    DrawFrame();
    ShowPrompt(kPrompt);
    CursorAt(3, 7);
    SetScreenMirror(nullptr);
    char ahead[kLeaveBytesCapacity];
    const std::size_t length =
        mirror.display.LeaveBytes(ConsoleScreen(), LeaveCursorAt::BelowScreen, ahead, sizeof ahead);
    mirror.display.Leave(ConsoleScreen(), LeaveCursorAt::BelowScreen);
    EXPECT_EQ(Printable(std::string(mirror.display.Output())), Printable(c.want));
    EXPECT_EQ(Printable(std::string(ahead, length)), Printable(c.want)) << "made ahead";
    mirror.check_every_operation = false;
    mirror.Flush();
    EXPECT_EQ(mirror.terminal->cursor_row(), c.row);
    EXPECT_EQ(mirror.terminal->cursor_column(), 1);
    EXPECT_EQ(mirror.terminal->Row(24, 1, 80), kPrompt + std::string(80 - kPrompt.size(), ' '));
    EXPECT_FALSE(mirror.display.Active());
    // Once left, leaving again sends nothing.
    mirror.display.Leave(ConsoleScreen(), LeaveCursorAt::BelowScreen);
    EXPECT_TRUE(mirror.display.Output().empty());
  }
}

// What a repaint sends for a blank screen: the modes, the scrolling region,
// each row of the band cleared from its start, the rows below a taller
// terminal's band cleared, the cursor home.
TEST(DisplayRepaint, ClearsRowByRow) {
  SetScreenMirror(nullptr);
  InitConsole();
  const std::string modes = "\x1b[4l\x1b[20l\x1b[?6l\x1b[?25h";
  std::string rows = "\x1b[K";
  for (int r = 2; r <= 25; ++r) {
    rows += "\n\x1b[K";
  }
  Display display;
  display.Repaint(ConsoleScreen(), 80, 25);
  EXPECT_EQ(Printable(std::string(display.Output())),
            Printable(modes + "\x1b[1;25r" + rows + "\x1b[H"));
  display.ClearOutput();
  display.Repaint(ConsoleScreen(), 100, 30);
  EXPECT_EQ(Printable(std::string(display.Output())),
            Printable(modes + "\x1b[1;25r" + rows + "\x1b[26H\x1b[J\x1b[H"));
}

// Each way of moving the cursor against the others, with the choice at
// equal cost: row 5 holds one-byte letters, row 6 three-byte glyphs, so
// stepping right by rewriting costs what the cells' glyphs cost.
class DisplayCursorMoves : public ModelTest {};
INSTANTIATE_TEST_SUITE_P(Models, DisplayCursorMoves, ::testing::ValuesIn(vt::ModelKinds()),
                         ModelTestName);

TEST_P(DisplayCursorMoves, CheapestWayAndTheChoiceAtEqualCost) {
  SetScreenMirror(nullptr);
  InitConsole();
  Screen screen = ConsoleScreen();
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::copy(letters.begin(), letters.end(), screen.cells[4].begin());
  std::fill_n(screen.cells[5].begin(), 10, uint8_t{0xB0});
  Display display;
  const auto terminal = vt::MakeModelTerminal(model(), 80, 25);
  display.Repaint(screen, 80, 25);
  const struct {
    uint8_t from_row, from_column, row, column;
    std::string want, why;
  } cases[] = {
      {5, 1, 5, 4, "abc", "rewriting 3 cells beats CUF (4)"},
      {5, 1, 5, 5, "abcd", "rewriting 4 cells ties with CUF: rewriting"},
      {5, 1, 5, 6, "\x1b[5C", "CUF beats rewriting 5 cells"},
      {6, 1, 6, 3, "\x1b[2C", "two 3-byte glyphs cost 6 to rewrite"},
      {5, 10, 5, 7, "\b\b\b", "3 BS beat CUB (4) and CR with 6 cells"},
      {5, 14, 5, 7, "\x1b[7D", "CUB beats 7 BS and CR with 6 cells"},
      {5, 4, 5, 2, "\ra", "CR and one cell tie with 2 BS: CR"},
      {5, 2, 5, 1, "\r", "CR ties with BS: CR"},
      {5, 1, 8, 1, "\n\n\n", "3 LF beat CUD (4) and CUP (4)"},
      {5, 3, 9, 3, "\n\n\n\n", "4 LF tie with CUD: LF"},
      {5, 3, 10, 3, "\x1b[5B", "CUD beats 5 LF"},
      {5, 1, 9, 1, "\x1b[9H", "4 LF tie with CUP: CUP"},
      {10, 7, 5, 7, "\x1b[5A", "CUU beats CUP (6)"},
      {4, 10, 5, 7, "\n\b\b\b", "LF and 3 BS beat CUP (6)"},
      {20, 70, 5, 1, "\x1b[5H", "CUU and CR (6) lose to CUP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    screen.cursor_row = c.from_row;
    screen.cursor_column = c.from_column;
    display.Sync(screen, true);
    terminal->Feed(display.Output());
    display.ClearOutput();
    screen.cursor_row = c.row;
    screen.cursor_column = c.column;
    display.Sync(screen, true);
    EXPECT_EQ(Printable(std::string(display.Output())), Printable(c.want));
    terminal->Feed(display.Output());
    display.ClearOutput();
    EXPECT_EQ(terminal->cursor_row(), c.row);
    EXPECT_EQ(terminal->cursor_column(), c.column);
  }
  EXPECT_EQ(terminal->Row(5, 1, 26), letters);
  EXPECT_TRUE(terminal->unknown().empty());
}

// More output than the buffer holds, never written out: what did not fit
// is dropped and one repaint sent instead, which alone shows the screen.
class DisplayOverflow : public ModelTest {};
INSTANTIATE_TEST_SUITE_P(Models, DisplayOverflow, ::testing::ValuesIn(vt::ModelKinds()),
                         ModelTestName);

TEST_P(DisplayOverflow, BecomesARepaint) {
  SetScreenMirror(nullptr);
  InitConsole();
  Screen screen = ConsoleScreen();
  Display display;
  display.Repaint(screen, 80, 25);
  display.ClearOutput();
  bool repainted = false;
  for (int i = 0; i < 20 && !repainted; ++i) {
    for (auto& row : screen.cells) {
      row.fill(i % 2 == 0 ? 0xB0 : 0xB1);  // three bytes a cell
    }
    display.Sync(screen, true);
    repainted = display.Output().substr(0, 4) == "\x1b[4l";
  }
  ASSERT_TRUE(repainted);
  const auto terminal = vt::MakeModelTerminal(model(), 80, 25);
  terminal->Feed(display.Output());
  for (int r = 1; r <= 25; ++r) {
    std::string want;
    for (const uint8_t c : screen.cells[r - 1]) {
      want += CellGlyph(c);
    }
    EXPECT_EQ(terminal->Row(r), want) << "row " << r;
  }
  EXPECT_TRUE(terminal->unknown().empty());
}

}  // namespace
}  // namespace zorvik
