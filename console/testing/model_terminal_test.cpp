// The model terminals the display tests run on must show what xterm shows
// for the sequences the display sends, in the corners where terminals
// differ: the pending wrap at the last column and what ends it, the margins
// of the scrolling region, a region of fewer than two rows. Each case runs
// on every model the build has; where libvterm 0.1.4 is known to do
// otherwise, the case says how, and is not run on it.
#include "console/testing/model_terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/printable.h"

namespace zorvik::vt {
namespace {

class ModelTerminalTest : public ::testing::TestWithParam<ModelKind> {
 protected:
  // A 10x6 terminal showing '.' in every cell.
  std::unique_ptr<ModelTerminal> Make() const { return MakeModelTerminal(GetParam(), 10, 6, "."); }
};

const std::string kDots(10, '.');
const std::string kBlank(10, ' ');

struct Case {
  std::string bytes;
  int row, column;
  bool pending;
  // The rows that must show this text, from row 1; the others keep '.'.
  std::vector<std::string> rows;
  // Empty where libvterm does as xterm does; else what it does instead.
  std::string libvterm_differs;
};

// clang-format off
const Case kCases[] = {
    // Autowrap: a glyph in the last column leaves the cursor there with the
    // wrap pending; the next glyph goes to the start of the next row.
    {"\x1b[1;10Hx", 1, 10, true, {".........x"}, ""},
    {"\x1b[1;10Hxy", 2, 2, false, {".........x", "y........."}, ""},
    // What ends a pending wrap without wrapping.
    {"\x1b[1;10Hx\x1b[1;10H", 1, 10, false, {".........x"}, ""},
    {"\x1b[1;10Hx\x1b[C", 1, 10, false, {".........x"}, ""},
    {"\x1b[1;10Hx\b", 1, 9, false, {".........x"}, ""},
    {"\x1b[1;10Hx\r", 1, 1, false, {".........x"}, ""},
    {"\x1b[1;10Hx\n", 2, 10, false, {".........x"}, ""},
    {"\x1b[6;10Hx\n", 6, 10, false, {kDots, kDots, kDots, kDots, ".........x", kBlank},
     "keeps the wrap pending: the region scrolled, the cursor did not move"},
    {"\x1b[1;10Hx\x1b[K", 1, 10, false, {"......... "}, "keeps the wrap pending after EL"},
    {"\x1b[1;10Hx\x1b[J", 1, 10, false, {"......... ", kBlank, kBlank, kBlank, kBlank, kBlank},
     "keeps the wrap pending after ED"},
    {"\x1b[1;10Hx\x1b[?6l", 1, 1, false, {".........x"}, ""},
    // ... and what leaves it pending.
    {"\x1b[1;10Hx\x1b[?25l\x1b[?25h\x1b[4l\x1b[20l", 1, 10, true, {".........x"}, ""},
    // IL and DL inside the region: the cursor to column 1; outside it
    // nothing happens.
    {"\x1b[3;4H\x1b[L", 3, 1, false, {kDots, kDots, kBlank}, "leaves the cursor in its column"},
    {"\x1b[3;4H\x1b[M", 3, 1, false, {kDots, kDots, kDots, kDots, kDots, kBlank},
     "leaves the cursor in its column"},
    {"\x1b[1;10Hx\x1b[L", 1, 1, false, {kBlank, ".........x"},
     "leaves the cursor in its column, the wrap pending"},
    {"\x1b[2;4r\x1b[5;3H\x1b[L\x1b[M", 5, 3, false, {}, ""},
    // CUU and CUD stop at the region's margin from inside it, at the
    // screen's edge from outside.
    {"\x1b[2;4r\x1b[3H\x1b[5A", 2, 1, false, {}, "goes past the top margin to row 1"},
    {"\x1b[2;4r\x1b[3H\x1b[5B", 4, 1, false, {}, "goes past the bottom margin to the last row"},
    {"\x1b[3;5r\x1b[2H\x1b[5A", 1, 1, false, {}, ""},
    {"\x1b[2;4r\x1b[5H\x1b[5B", 6, 1, false, {}, ""},
    // DECSTBM homes the cursor; a bottom beyond the screen is its last row;
    // a region of fewer than two rows is ignored, cursor and all.
    {"\x1b[3;4H\x1b[2;4r", 1, 1, false, {}, ""},
    {"a\x1b[5;9r\x1b[6H\n", 6, 1, false, {"a.........", kDots, kDots, kDots, kDots, kBlank}, ""},
    {"\x1b[3;4H\x1b[4;2r", 3, 4, false, {}, "homes the cursor"},
    {"\x1b[3;4H\x1b[2;2r\x1b[2H\nq", 3, 2, false, {kDots, kDots, "q........."},
     "homes the cursor and scrolls the one-row region"},
};
// clang-format on

TEST_P(ModelTerminalTest, ShowsWhatXtermShows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Printable(c.bytes));
    if (GetParam() == ModelKind::Libvterm && !c.libvterm_differs.empty()) {
      continue;
    }
    const auto terminal = Make();
    terminal->Feed(c.bytes);
    for (int r = 1; r <= 6; ++r) {
      const std::string want = r <= static_cast<int>(c.rows.size()) ? c.rows[r - 1] : kDots;
      EXPECT_EQ(terminal->Row(r), want) << "row " << r;
    }
    EXPECT_EQ(terminal->cursor_row(), c.row);
    EXPECT_EQ(terminal->cursor_column(), c.column);
    EXPECT_EQ(terminal->pending_wrap(), c.pending);
    EXPECT_TRUE(terminal->unknown().empty()) << terminal->unknown().front();
  }
}

// Another program's output: the cells change, the cursor and a pending wrap
// stay as they were.
TEST_P(ModelTerminalTest, FillRowKeepsTheCursor) {
  const auto terminal = Make();
  terminal->Feed("\x1b[1;10Hx");
  terminal->FillRow(3, "\xe2\x96\x91");
  terminal->FillRow(1, "z");
  EXPECT_EQ(terminal->cursor_row(), 1);
  EXPECT_EQ(terminal->cursor_column(), 10);
  EXPECT_TRUE(terminal->pending_wrap());
  EXPECT_EQ(terminal->Row(1), std::string(10, 'z'));
  std::string shaded;
  for (int i = 0; i < 10; ++i) {
    shaded += "\xe2\x96\x91";
  }
  EXPECT_EQ(terminal->Row(3), shaded);
  EXPECT_EQ(terminal->Cell(3, 10), "\xe2\x96\x91");
  terminal->Feed("y");
  EXPECT_EQ(terminal->Row(2), "y.........");
  EXPECT_TRUE(terminal->unknown().empty()) << terminal->unknown().front();
}

// A sequence neither model knows is listed, and the terminal goes on.
TEST_P(ModelTerminalTest, ListsWhatItDoesNotKnow) {
  const auto terminal = Make();
  terminal->Feed("\x1b[1$pab");
  ASSERT_EQ(terminal->unknown().size(), 1u);
  EXPECT_EQ(terminal->unknown().front(), "CSI 1$p");
  EXPECT_EQ(terminal->Row(1), "ab........");
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTerminalTest, ::testing::ValuesIn(ModelKinds()),
                         [](const auto& info) { return std::string(ModelName(info.param)); });

// The project's model knows fewer sequences than a terminal: any it does not
// know is listed, whatever bytes its parameters hold, never thrown on.
TEST(ProjectModelTerminal, ListsSequencesWithOtherParameterBytes) {
  const auto terminal = MakeModelTerminal(ModelKind::Project, 10, 6);
  terminal->Feed("\x1b[>c\x1b[?6h\x1b[1 q\x1b[99999999999;99999999999H");
  const std::vector<std::string> want = {"CSI >c", "CSI ?6h", "CSI 1 q"};
  EXPECT_EQ(terminal->unknown(), want);
  EXPECT_EQ(terminal->cursor_row(), 6);
  EXPECT_EQ(terminal->cursor_column(), 10);
}

}  // namespace
}  // namespace zorvik::vt
