// The size message and the notice laid out word by word on small terminals.
#include "console/size_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorvik {
namespace {

std::string Message(uint16_t columns, uint16_t rows) {
  char buffer[kSizeMessageCapacity];
  return {buffer, FormatSizeMessage(columns, rows, buffer)};
}

TEST(DisplaySizeMessage, NamesBothSizes) {
  EXPECT_EQ(Message(70, 20), "zorvik: needs a terminal of at least 80x24, this one is 70x20");
  EXPECT_EQ(Message(65535, 9), "zorvik: needs a terminal of at least 80x24, this one is 65535x9");
  EXPECT_EQ(Message(65535, 65535).size(), kSizeMessageCapacity);
  EXPECT_LE(Message(65535, 23).size(), 64u);
  EXPECT_LE(Message(79, 65535).size(), 64u);
}

// Checks that the notice's rows are `text` cut only where it has a blank
// (the blank itself not shown), or inside a word wider than the terminal,
// and that none is wider than the terminal. Returns false with a failure
// when they are not.
bool RowsAreTextCutBetweenWords(const SizeNotice& notice, const std::string& text,
                                uint16_t columns) {
  std::size_t at = 0;
  for (uint8_t r = 1; r <= notice.rows(); ++r) {
    const std::string row(notice.Row(r));
    EXPECT_LE(row.size(), columns) << "row " << int{r};
    EXPECT_FALSE(row.empty() || row.front() == ' ' || row.back() == ' ') << "row " << int{r};
    if (text.compare(at, row.size(), row) != 0) {
      ADD_FAILURE() << "row " << int{r} << " \"" << row << "\" is not the text from " << at;
      return false;
    }
    at += row.size();
    if (at < text.size() && text[at] == ' ') {
      ++at;
    } else if (at < text.size()) {
      // Cut inside a word: only one wider than the terminal, at the margin.
      const std::size_t word_begin = text.rfind(' ', at) + 1;  // npos + 1 == 0
      const std::size_t word_end = std::min(text.find(' ', at), text.size());
      EXPECT_GT(word_end - word_begin, columns) << "row " << int{r} << " ends inside a word";
      EXPECT_EQ(row.size(), columns) << "row " << int{r};
    }
  }
  EXPECT_EQ(at, text.size()) << "not all of the text is shown";
  return !::testing::Test::HasFailure();
}

TEST(DisplaySizeNoticeLayout, NarrowTerminalsGetWholeWordsOnEachRow) {
  struct Case {
    uint16_t columns, rows;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {70, 20, {"zorvik: needs a terminal of at least 80x24, this one is 70x20"}},
      {60, 20, {"zorvik: needs a terminal of at least 80x24, this one is", "60x20"}},
      {45, 24, {"zorvik: needs a terminal of at least 80x24,", "this one is 45x24"}},
      {30, 24, {"zorvik: needs a terminal of at", "least 80x24, this one is 30x24"}},
      {20, 30, {"zorvik: needs a", "terminal of at least", "80x24, this one is", "20x30"}},
      {10,
       24,
       {"zorvik:", "needs a", "terminal", "of at", "least", "80x24,", "this one", "is 10x24"}},
      // Too few rows for the message: the shorter text.
      {10, 4, {"80x24", "needed,", "10x4 found"}},
      {200, 1, {"zorvik: needs a terminal of at least 80x24, this one is 200x1"}},
      // A word wider than the terminal is split at the margin.
      {4,
       24,
       {"zorv", "ik:", "need", "s a", "term", "inal", "of", "at", "leas", "t", "80x2", "4,", "this",
        "one", "is", "4x24"}},
      {4, 10, {"80x2", "4", "need", "ed,", "4x10", "foun", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows);
    const SizeNotice notice(c.columns, c.rows);
    std::vector<std::string> rows;
    for (uint8_t r = 1; r <= notice.rows(); ++r) {
      rows.emplace_back(notice.Row(r));
    }
    EXPECT_EQ(rows, c.want);
  }
}

// Every terminal smaller than 80x24 that has 80 columns or 24 rows: the
// notice shows all of the message, or all of the shorter text, on the rows
// there are, never cut inside a word that would fit on a row, and names
// both sizes.
TEST(DisplaySizeNoticeLayout, EverySmallTerminalSeesBothSizes) {
  const auto check = [](uint16_t columns, uint16_t rows) {
    SCOPED_TRACE(::testing::Message() << columns << "x" << rows);
    const SizeNotice notice(columns, rows);
    ASSERT_GE(notice.rows(), 1);
    ASSERT_LE(notice.rows(), std::min<int>(rows, SizeNotice::kMaxRows));
    const std::string found = std::to_string(columns) + "x" + std::to_string(rows);
    const std::string full = Message(columns, rows);
    const std::string short_text = "80x24 needed, " + found + " found";
    const bool is_full = notice.Row(1) == full.substr(0, notice.Row(1).size());
    ASSERT_TRUE(RowsAreTextCutBetweenWords(notice, is_full ? full : short_text, columns));
    if (columns >= found.size() + 1) {
      std::string shown;
      for (uint8_t r = 1; r <= notice.rows(); ++r) {
        shown += std::string(notice.Row(r)) + "\n";
      }
      EXPECT_NE(shown.find("80x24"), std::string::npos) << shown;
      EXPECT_NE(shown.find(found), std::string::npos) << shown;
    }
  };
  for (uint16_t columns = 1; columns < kMinTerminalColumns; ++columns) {
    for (const uint16_t rows : {24, 25, 60, 65535}) {
      check(columns, rows);
    }
  }
  for (uint16_t rows = 1; rows < kMinTerminalRows; ++rows) {
    for (const uint16_t columns : {80, 81, 132, 65535}) {
      check(columns, rows);
    }
  }
}

TEST(DisplaySizeNoticeLayout, TinyTerminals) {
  // Fewer columns and rows than either text needs: the start of the shorter
  // one, row by row.
  const SizeNotice tiny(3, 2);
  ASSERT_EQ(tiny.rows(), 2);
  EXPECT_EQ(tiny.Row(1), "80x");
  EXPECT_EQ(tiny.Row(2), "24");
  EXPECT_EQ(SizeNotice(0, 24).rows(), 0);
  EXPECT_EQ(SizeNotice(40, 0).rows(), 0);
}

}  // namespace
}  // namespace zorvik
