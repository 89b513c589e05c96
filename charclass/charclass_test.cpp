#include "charclass/charclass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace zorvik {
namespace {

// Oracles written from the code ranges of each class, independent of the
// tables.
uint8_t ExpectedCharClass(int c) {
  if (c < 32 || c == 127) {
    return '0';
  }
  if (c >= '0' && c <= '9') {
    return '2';
  }
  if (c >= 'A' && c <= 'Z') {
    return '4';
  }
  if (c >= 'a' && c <= 'z') {
    return '3';
  }
  if (c < 127) {
    return '1';
  }
  return ' ';
}

uint8_t ExpectedNumberClass(int c) {
  if ((c >= 9 && c <= 13) || c == 32) {
    return '0';
  }
  if (c >= '0' && c <= '7') {
    return '2';
  }
  if (c == '8' || c == '9' || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
    return '3';
  }
  if (c > 32 && c < 127) {
    return '1';
  }
  return ' ';
}

TEST(CharClassTableTest, EveryCodeHasItsClass) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(CharClassTable[c], ExpectedCharClass(c)) << "code " << c;
    EXPECT_EQ(NumberClassTable[c], ExpectedNumberClass(c)) << "code " << c;
  }
}

TEST(CharClassTableTest, ClassCounts) {
  struct Row {
    const std::array<uint8_t, 256>* table;
    uint8_t cls;
    int count;
  };
  const Row rows[] = {
      {&CharClassTable, '0', 33},   {&CharClassTable, '1', 33},    {&CharClassTable, '2', 10},
      {&CharClassTable, '3', 26},   {&CharClassTable, '4', 26},    {&CharClassTable, ' ', 128},
      {&NumberClassTable, '0', 6},  {&NumberClassTable, '1', 72},  {&NumberClassTable, '2', 8},
      {&NumberClassTable, '3', 14}, {&NumberClassTable, ' ', 156},
  };
  for (const Row& row : rows) {
    int count = 0;
    for (uint8_t entry : *row.table) {
      count += entry == row.cls ? 1 : 0;
    }
    EXPECT_EQ(count, row.count) << (row.table == &CharClassTable ? "CharClassTable"
                                                                 : "NumberClassTable")
                                << " class '" << row.cls << "'";
  }
}

TEST(PredicateTest, EveryCodeAgainstRanges) {
  int digits = 0;
  int alphanumerics = 0;
  int printables = 0;
  int white = 0;
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<uint8_t>(i);
    const bool digit = i >= '0' && i <= '9';
    const bool alnum = digit || (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z');
    const bool printable = i >= 32 && i <= 126;
    const bool space = (i >= 9 && i <= 13) || i == 32;
    EXPECT_EQ(IsDigit(c), digit) << "code " << i;
    EXPECT_EQ(IsAlphaNumeric(c), alnum) << "code " << i;
    EXPECT_EQ(IsPrintable(c), printable) << "code " << i;
    EXPECT_EQ(IsWhiteSpace(c), space) << "code " << i;
    digits += IsDigit(c) ? 1 : 0;
    alphanumerics += IsAlphaNumeric(c) ? 1 : 0;
    printables += IsPrintable(c) ? 1 : 0;
    white += IsWhiteSpace(c) ? 1 : 0;
  }
  EXPECT_EQ(digits, 10);
  EXPECT_EQ(alphanumerics, 62);
  EXPECT_EQ(printables, 95);
  EXPECT_EQ(white, 6);
}

TEST(CompareCharsNoCaseTest, ListedValues) {
  struct Row {
    uint8_t a;
    uint8_t b;
    int16_t expected;
  };
  const Row rows[] = {
      {'a', 'A', 0},    {0xE1, 'a', 0},   {'Z', 'a', 25},   {'A', 'z', -25},
      {'[', 'A', -742}, {'~', '0', -178}, {127, ' ', -161}, {'9', 'A', -520},
      {0, 127, -127},   {'Z', 0, 1114},   {0, 0xDA, -1114}, {'m', 0xCD, 0},
      {0x80, 0, 0},     {0xFF, 127, 0},   {' ', 0xA0, 0},   {'@', '[', -27},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CompareCharsNoCase(row.a, row.b), row.expected)
        << "a=" << int{row.a} << " b=" << int{row.b};
    EXPECT_EQ(CompareCharsNoCase(row.b, row.a), -row.expected)
        << "a=" << int{row.b} << " b=" << int{row.a};
  }
}

// The key worked out from the class ranges: control, space and punctuation,
// digits, letters, then the folded code.
int OracleKey(int c) {
  int u = c & 0x7F;
  if (u >= 'a' && u <= 'z') {
    u -= 0x20;
  }
  int group = 1;
  if (u < 32 || u == 127) {
    group = 0;
  } else if (u >= '0' && u <= '9') {
    group = 2;
  } else if (u >= 'A' && u <= 'Z') {
    group = 4;
  }
  return ('0' + group) * 256 + u;
}

TEST(CompareCharsNoCaseTest, AllPairsAgainstOracle) {
  int largest = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const int16_t result = CompareCharsNoCase(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
      ASSERT_EQ(result, OracleKey(a) - OracleKey(b)) << "a=" << a << " b=" << b;
      ASSERT_LE(std::abs(result), 1114) << "a=" << a << " b=" << b;
      if (std::abs(result) > largest) {
        largest = std::abs(result);
      }
    }
  }
  EXPECT_EQ(largest, 1114);
}

}  // namespace
}  // namespace zorvik
