/*
 * Checks Literal, FromView, equality, SetEmpty, Concatenate and InsertFront on whole values, with
 * the most weight on results that reach 255 characters. The table tests build a fresh string with
 * Make for each row, run one operation and compare through View, so a wrong length and a wrong
 * character both show.
 */
#include "shortstr/counted_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shortstr/test_util.h"

namespace zorvik {
namespace {

using strtest::Make;
using strtest::Numbered;

TEST(CountedStringTest, LiteralAndFromViewCutAt255) {
  EXPECT_EQ(Literal("").length, 0);
  // The literal's length comes from its array size, so the inner NUL counts as a character. The
  // string_view needs the explicit 3, as one built from the bare pointer would end after "a".
  EXPECT_EQ(View(Literal("a\0b")), std::string_view("a\0b", 3));
  const std::string long_text = Numbered(300);
  EXPECT_EQ(View(FromView(long_text)), long_text.substr(0, 255));
  EXPECT_EQ(View(FromView(std::string_view("\xE1\x00z", 3))), std::string_view("\xE1\x00z", 3));
}

TEST(CountedStringTest, EqualityIgnoresStorageBehindTheLength) {
  CountedString a = Make("abc");
  CountedString b = Make("abc");
  // Index 3 lies just behind the length of 3, so b's value is unchanged; length 4 below brings the
  // 'x' into it.
  b.chars[3] = 'x';
  EXPECT_TRUE(a == b);
  b.length = 4;
  EXPECT_FALSE(a == b);
}

TEST(CountedStringTest, SetEmpty) {
  CountedString s = Make("abc");
  SetEmpty(s);
  EXPECT_EQ(View(s), "");
}

TEST(CountedStringTest, Concatenate) {
  struct Row {
    std::string dest, src, expected;
  };
  const std::vector<Row> rows = {
      {"", "", ""},
      {"abc", "", "abc"},
      {"", "abc", "abc"},
      {"abc", "def", "abcdef"},
      {Numbered(254), "xyz", Numbered(254) + "x"},
      {Numbered(255), "xyz", Numbered(255)},
      {Numbered(200), Numbered(200), Numbered(200) + Numbered(55)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("dest '" + row.dest + "' src '" + row.src + "'");
    CountedString dest = Make(row.dest);
    Concatenate(dest, Make(row.src));
    EXPECT_EQ(View(dest), row.expected);
  }
}

TEST(CountedStringTest, ConcatenateWithItself) {
  struct Row {
    std::string text, expected;
  };
  // At 127 the doubled text has 254 characters and fits; at 128 only 127 places are free, so the
  // copy loses its last character.
  const std::vector<Row> rows = {
      {"", ""},
      {"abc", "abcabc"},
      {Numbered(127), Numbered(127) + Numbered(127)},
      {Numbered(128), Numbered(128) + Numbered(127)},
      {Numbered(200), Numbered(200) + Numbered(55)},
      {Numbered(255), Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.text.size()));
    CountedString s = Make(row.text);
    Concatenate(s, s);
    EXPECT_EQ(View(s), row.expected);
  }
}

TEST(CountedStringTest, InsertFront) {
  struct Row {
    std::string text, expected;
  };
  const std::vector<Row> rows = {
      {"", "x"},
      {"abc", "xabc"},
      {Numbered(254), "x" + Numbered(254)},
      {Numbered(255), "x" + Numbered(254)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.text.size()));
    CountedString s = Make(row.text);
    InsertFront(s, 'x');
    EXPECT_EQ(View(s), row.expected);
  }
}

}  // namespace
}  // namespace zorvik
