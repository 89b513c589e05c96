/*
 * Checks the class tables, the predicates and the caseless comparison over their whole input, so
 * no byte code goes untested. Expected results are written as ranges of codes, which are first
 * checked for gaps and overlaps and then looked up code by code. The comparison is tested twice:
 * against a short list of worked values, and for all pairs of bytes against a separate reference
 * key from the test support code.
 */
#include "charclass/charclass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/oracles.h"

namespace zorvik {
namespace {

// A byte range and what every code in it must be.
struct Range {
  int first;
  int last;
  uint8_t value;
};

// Looks c up in ranges that must cover 0 to 255 once, in order.
uint8_t InRanges(const std::vector<Range>& ranges, int c) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) {
      return range.value;
    }
  }
  // Records a failure but does not stop the test. The 0 returned next is not a class character, so
  // a table comparison fails as well.
  ADD_FAILURE() << "code " << c << " is in no range";
  return 0;
}

// next is the code the following range must start at: {0, 31} moves it to 32, and the last range
// must bring it to 256. A failed ASSERT leaves only this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop too.
void ExpectRangesCoverEveryByte(const std::vector<Range>& ranges) {
  int next = 0;
  for (const Range& range : ranges) {
    ASSERT_EQ(range.first, next) << "the ranges must follow each other";
    ASSERT_LE(range.first, range.last);
    next = range.last + 1;
  }
  ASSERT_EQ(next, 256);
}

// The classes of each table, as ranges of codes.
const std::vector<Range> kCharClasses = {
    {0, 31, '0'},  {32, 47, '1'},  {48, 57, '2'},   {58, 64, '1'},   {65, 90, '4'},
    {91, 96, '1'}, {97, 122, '3'}, {123, 126, '1'}, {127, 127, '0'}, {128, 255, ' '},
};
const std::vector<Range> kNumberClasses = {
    {0, 8, ' '},    {9, 13, '0'},    {14, 31, ' '},   {32, 32, '0'}, {33, 47, '1'},
    {48, 55, '2'},  {56, 57, '3'},   {58, 64, '1'},   {65, 70, '3'}, {71, 96, '1'},
    {97, 102, '3'}, {103, 126, '1'}, {127, 255, ' '},
};

TEST(CharClassTableTest, EveryCodeHasItsClass) {
  ASSERT_NO_FATAL_FAILURE(ExpectRangesCoverEveryByte(kCharClasses));
  ASSERT_NO_FATAL_FAILURE(ExpectRangesCoverEveryByte(kNumberClasses));
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(CharClassTable[c], InRanges(kCharClasses, c)) << "code " << c;
    EXPECT_EQ(NumberClassTable[c], InRanges(kNumberClasses, c)) << "code " << c;
  }
}

TEST(PredicateTest, EveryCodeAgainstRanges) {
  struct Row {
    const char* name;
    bool (*predicate)(uint8_t);
    std::vector<Range> ranges;  // 1 where the predicate holds
  };
  const Row rows[] = {
      {"IsDigit", IsDigit, {{0, 47, 0}, {48, 57, 1}, {58, 255, 0}}},
      {"IsAlphaNumeric",
       IsAlphaNumeric,
       {{0, 47, 0},
        {48, 57, 1},
        {58, 64, 0},
        {65, 90, 1},
        {91, 96, 0},
        {97, 122, 1},
        {123, 255, 0}}},
      {"IsPrintable", IsPrintable, {{0, 31, 0}, {32, 126, 1}, {127, 255, 0}}},
      {"IsWhiteSpace",
       IsWhiteSpace,
       {{0, 8, 0}, {9, 13, 1}, {14, 31, 0}, {32, 32, 1}, {33, 255, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(ExpectRangesCoverEveryByte(row.ranges));
    for (int c = 0; c < 256; ++c) {
      EXPECT_EQ(row.predicate(static_cast<uint8_t>(c)), InRanges(row.ranges, c) == 1)
          << "code " << c;
    }
  }
}

TEST(CompareCharsNoCaseTest, ListedValues) {
  struct Row {
    uint8_t a;
    uint8_t b;
    int16_t expected;
  };
  // For '[' and 'A' the keys are 315Bh and 3441h, which gives -742: the class outweighs the code.
  // 0xE1 loses bit 7, becomes 'a', folds to 'A' and so matches 'a'.
  const Row rows[] = {
      {'a', 'A', 0},    {0xE1, 'a', 0},   {'Z', 'a', 25},   {'A', 'z', -25},
      {'[', 'A', -742}, {'~', '0', -178}, {127, ' ', -161}, {'9', 'A', -520},
      {0, 127, -127},   {'Z', 0, 1114},   {0, 0xDA, -1114}, {'m', 0xCD, 0},
      {0x80, 0, 0},     {0xFF, 127, 0},   {' ', 0xA0, 0},   {'@', '[', -27},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CompareCharsNoCase(row.a, row.b), row.expected)
        << "a=" << int{row.a} << " b=" << int{row.b};
    // Swapping the arguments must flip the sign exactly, not just the order.
    EXPECT_EQ(CompareCharsNoCase(row.b, row.a), -row.expected)
        << "a=" << int{row.b} << " b=" << int{row.a};
  }
}

// Every pair of bytes against the key worked out from the class ranges.
TEST(CompareCharsNoCaseTest, AllPairsAgainstOracle) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // ASSERT rather than EXPECT: the first wrong pair ends the test instead of reporting up to
      // 65536 failures.
      ASSERT_EQ(CompareCharsNoCase(static_cast<uint8_t>(a), static_cast<uint8_t>(b)),
                oracle::RefKey7(a) - oracle::RefKey7(b))
          << "a=" << a << " b=" << b;
    }
  }
}

}  // namespace
}  // namespace zorvik
