/*
 * Checks the CountedString operations with tables of worked rows around the edges 0, 1, 254 and
 * 255, and checks the comparisons also against a separate model, over all pairs of single bytes
 * and over seeded random strings. Input is written as std::string, turned into a CountedString by
 * Make, changed in place by the operation and read back through Str. Because the operations
 * overwrite their argument, tests that run two of them on one input make the string anew in
 * between. TakeFirstWord, AppendChars and CopyChars are also called with one string in both roles.
 */
#include "shortstr/shortstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shortstr/counted_string.h"
#include "shortstr/test_util.h"
#include "tests/support/oracles.h"

namespace zorvik {
namespace {

using namespace std::string_literals;
using strtest::Make;
using strtest::Numbered;
using strtest::Str;

// The count-and-character constructor keeps a zero byte; a conversion from const char* would take
// it for the end of the text.
std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }

// Every byte value from `from` to 255, in order.
std::string BytesFrom(int from) {
  std::string text;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // Starting at 1 gives 255 bytes, just what one CountedString holds; starting at 0 would give
  // 256.
  for (int c = from; c <= 255; ++c) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// --- Basics ---------------------------------------------------------------

TEST(DeleteCharsTest, Table) {
  struct Row {
    std::string text;
    uint8_t position, count;
    std::string expected;
  };
  // With position 200, a count of 56 ends exactly at 255 (200 + 56 - 1), so the string is cut to
  // 199 characters. A count of 55 ends at 254, and the one character behind it moves down to
  // position 200.
  const std::vector<Row> rows = {
      {"abcdef", 3, 2, "abef"},
      {"abcdef", 5, 255, "abcd"},
      {"abcdef", 0, 1, "bcdef"},
      {"abcdef", 0, 0, "abcdef"},
      {"abcdef", 7, 1, "abcdef"},
      {"abcdef", 2, 0, "abcdef"},
      {"abcdef", 6, 1, "abcde"},
      {"abcdef", 1, 6, ""},
      {"abcdef", 4, 3, "abc"},
      {"abcdef", 255, 255, "abcdef"},
      {"", 0, 1, ""},
      {"", 1, 255, ""},
      // position + count - 1 goes past 255 and must not wrap.
      {Numbered(255), 255, 255, Numbered(254)},
      {Numbered(255), 200, 56, Numbered(199)},
      {Numbered(255), 200, 55, Numbered(199) + Numbered(255).substr(254)},
      {Numbered(255), 1, 254, Numbered(255).substr(254)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' position " + std::to_string(row.position) + " count " +
                 std::to_string(row.count));
    CountedString s = Make(row.text);
    DeleteChars(s, row.position, row.count);
    EXPECT_EQ(Str(s), row.expected);
  }
}

// Each round deletes at the current length, so DeleteChars takes the branch that only shortens the
// string and moves nothing.
TEST(DeleteCharsTest, RemovingTheLastCharacterRepeatedlyEmptiesTheString) {
  CountedString s = Make(Numbered(255));
  for (int expected = 254; expected >= 0; --expected) {
    DeleteChars(s, StrLength(s), 1);
    ASSERT_EQ(Str(s), Numbered(static_cast<std::size_t>(expected)));
  }
  // StrLength now gives 0, which DeleteChars counts as position 1. That lies past the end of an
  // empty string, so the length stays 0 instead of wrapping to 255.
  DeleteChars(s, StrLength(s), 1);
  EXPECT_EQ(StrLength(s), 0);
}

TEST(CharPositionTest, Table) {
  struct Row {
    std::string text;
    uint8_t c;
    uint8_t expected;
  };
  // A searched NUL and the result 0 are different things: "ab\0c" holds NUL at position 3, while
  // an empty string gives 0 for "not found". The last row returns 255, the largest position a
  // uint8_t can carry.
  const std::vector<Row> rows = {
      {"BOHDSUX", 'D', 4},
      {"BOHDSUX", 'X', 7},
      {"BOHDSUX", 'B', 1},
      {"BOHDSUX", 'd', 0},
      {"abca", 'a', 1},
      {"", 'a', 0},
      {"", 0, 0},
      {"ab\0c"s, 0, 3},
      {"ab", '#', 0},  // the storage behind the length is never searched
      {Numbered(254) + "\xFF", 0xFF, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' char " + std::to_string(row.c));
    EXPECT_EQ(CharPosition(Make(row.text), row.c), row.expected);
  }
}

TEST(CharAtTest, Table) {
  struct Row {
    std::string text;
    uint8_t position;
    uint8_t expected;
  };
  // A result of 0 does not tell a stored NUL from a position past the end. Numbered repeats the
  // alphabet, so its 255th character is 'U': 254 % 26 is 20, counted from 'A'.
  const std::vector<Row> rows = {
      {"abc", 0, 'a'}, {"abc", 1, 'a'}, {"abc", 3, 'c'},           {"abc", 4, 0},
      {"abc", 255, 0}, {"", 0, 0},      {Numbered(255), 255, 'U'}, {"a\xE1"s, 2, 0xE1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' position " + std::to_string(row.position));
    EXPECT_EQ(CharAt(Make(row.text), row.position), row.expected);
  }
}

TEST(SetCharAtTest, Table) {
  struct Row {
    std::string text;
    uint8_t position;
    std::string expected;
  };
  // Position 0 changes nothing here, although CharAt reads the first character for it; the row
  // with "abc" and 0 holds that difference in place.
  const std::vector<Row> rows = {
      {"abc", 1, "xbc"},
      {"abc", 3, "abx"},
      {"abc", 0, "abc"},
      {"abc", 4, "abc"},
      {"", 0, ""},
      {"", 1, ""},
      {Numbered(255), 255, Numbered(254) + "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' position " + std::to_string(row.position));
    CountedString s = Make(row.text);
    SetCharAt(s, 'x', row.position);
    EXPECT_EQ(Str(s), row.expected);
  }
}

TEST(AppendCharTest, GrowsUpTo255AndThenDropsTheCharacter) {
  struct Row {
    std::string text, expected;
  };
  // 254 characters is the longest text that still grows. At 255 the new character would be stored
  // behind the array and the length would wrap to 0.
  const std::vector<Row> rows = {
      {"", "x"},
      {"abc", "abcx"},
      {Numbered(254), Numbered(254) + "x"},
      {Numbered(255), Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.text.size()));
    CountedString s = Make(row.text);
    AppendChar(s, 'x');
    EXPECT_EQ(Str(s), row.expected);
  }
}

TEST(TakeFirstCharTest, Table) {
  struct Row {
    std::string text;
    uint8_t expected_char;
    std::string expected_rest;
  };
  // The empty string and "\0a" both return 0, and only the remainder shows that a character was
  // taken from the second. A caller who must tell them apart has to look at the length before the
  // call.
  const std::vector<Row> rows = {
      {"abc", 'a', "bc"},
      {"z", 'z', ""},
      {"", 0, ""},
      {"\0a"s, 0, "a"},
      {Numbered(255), 'A', Numbered(255).substr(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "'");
    CountedString s = Make(row.text);
    EXPECT_EQ(TakeFirstChar(s), row.expected_char);
    EXPECT_EQ(Str(s), row.expected_rest);
  }
}

// --- Searches -------------------------------------------------------------

TEST(LastCharPositionTest, Table) {
  struct Row {
    std::string text;
    uint8_t c;
    uint8_t expected;
  };
  // Numbered holds capital letters only, so the 'x' in front of 254 of them makes the backward
  // search run through to position 1.
  const std::vector<Row> rows = {
      {"abcabc", 'b', 5},
      {"abcabc", 'a', 4},
      {"abcabc", 'c', 6},
      {"abcabc", 'B', 0},
      {"", 'a', 0},
      {"ab", '#', 0},
      {"\0a\0b"s, 0, 3},
      {"x" + Numbered(254), 'x', 1},
      {Numbered(255), 'U', 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' char " + std::to_string(row.c));
    EXPECT_EQ(LastCharPosition(Make(row.text), row.c), row.expected);
  }
}

TEST(CharPositionNoCaseTest, Table) {
  struct Row {
    std::string text;
    uint8_t c;
    uint8_t expected;
  };
  // 0xC1 and 0xE1 would be 'A' and 'a' with bit 7 cleared. This search does not clear it, so they
  // match neither the letters nor each other, and 0xE1 is found only as itself.
  const std::vector<Row>
      rows =
          {
              {"xAbc", 'a', 2}, {"xabc", 'A', 2},  {"xabc", 'x', 1},
              {"x[bc", '{', 0},  // '[' and '{' differ by 20h but are no letters
              {"\xE1", 'A', 0},  // bit 7 is kept
              {"\xE1", 'a', 0}, {"\xC1", 0xE1, 0}, {"a\xE1", 0xE1, 2},
              {"", 'a', 0},     {"ab", '#', 0},    {"ab\0"s, 0, 3},
          };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' char " + std::to_string(row.c));
    EXPECT_EQ(CharPositionNoCase(Make(row.text), row.c), row.expected);
  }
}

TEST(LastSubstringPositionTest, Table) {
  struct Row {
    std::string text, pattern;
    uint8_t expected;
  };
  // The search tries starts from the back, the first being text length - pattern length + 1. For
  // "aa" in "aaa" that is 2, which matches at once although it overlaps the match at 1. "ABC"
  // begins at every 26th place of Numbered(255), the last time at 9 * 26 + 1 = 235; the later "A"
  // at 261 would lie outside.
  const std::vector<Row> rows = {
      {"abcabc", "bc", 5},
      {"aaa", "aa", 2},
      {"abc", "abc", 1},
      {"abcabc", "abc", 4},
      {"abcabc", "cab", 3},
      {"abcabc", "a", 4},
      {"abcabc", "bd", 0},
      {"abcabc", "ABC", 0},
      {"abc", "", 0},
      {"", "a", 0},
      {"", "", 0},
      {"abc", "abcd", 0},
      {"abc", "c#", 0},  // the storage behind the text's length is no part of it
      {"a\0b\0b"s, "\0b"s, 4},
      {Numbered(255), "U", 255},
      {Numbered(255), Numbered(255), 1},
      {Numbered(255), "ABC", 235},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    EXPECT_EQ(LastSubstringPosition(Make(row.text), Make(row.pattern)), row.expected);
  }
}

// --- Comparisons ----------------------------------------------------------

struct CompareRow {
  std::string a, b;
  // These are full return values, not just signs: a differing character gives only -1 or 1 in the
  // exact family, but a distance in the other two.
  int exact, no_case, no_case7;
};

TEST(CompareStringsTest, AllThreeFamilies) {
  // In the last column a difference of class adds multiples of 256 to the difference of the codes:
  // '[' against 'A' is 26 - 3 * 256 = -742, '9' against 'A' is -8 - 2 * 256 = -520, and '~'
  // against '0' is 78 - 256 = -178. Within one class the plain distance remains, as in 'Z' against
  // 'a', which gives 25 once folded. 0xE1 loses bit 7, becomes 'a' and folds to 'A', so it equals
  // "A" there but is 160 away in the second family.
  const std::vector<CompareRow> rows = {
      {"abc", "ABC", 1, 0, 0},
      {"ABC", "abc", -1, 0, 0},
      {"a[", "aA", 1, 26, -742},
      {"Zebra", "apple", -1, 25, 25},
      {"\xE1", "A", 1, 160, 0},
      {"ab", "abc", -1, -1, -1},
      {std::string(200, 'a'), std::string(10, 'a'), 190, 190, 190},
      {std::string(255, 'a'), "", 255, 255, 255},
      {"", std::string(255, 'a'), -255, -255, -255},
      {"", "", 0, 0, 0},
      {"abc", "abc", 0, 0, 0},
      {"~", "0", 1, 78, -178},
      {"\x7F", " ", 1, 95, -161},
      {"9", "A", -1, -8, -520},
      {"\0"s, "\x7F", -1, -127, -127},
      {"\xFF", "\0"s, 1, 255, 127},
      {"x\0"s, "x", 1, 1, 1},  // NUL is a character, not a terminator
  };
  for (const CompareRow& row : rows) {
    SCOPED_TRACE("a '" + row.a + "' b '" + row.b + "'");
    const CountedString a = Make(row.a);
    const CountedString b = Make(row.b);
    EXPECT_EQ(CompareStrings(a, b), row.exact);
    EXPECT_EQ(CompareStringsNoCase(a, b), row.no_case);
    EXPECT_EQ(CompareStringsNoCase7(a, b), row.no_case7);
  }
}

TEST(CompareStringsTest, MaxCharsLimitsEachSide) {
  struct Row {
    std::string a, b;
    uint8_t max_chars;
    int exact, no_case, no_case7;
  };
  // The limit cuts both lengths before they are subtracted: 255 and 200 characters under a limit
  // of 254 count as 254 and 200, which gives 54 and not 55. A limit of 0 leaves nothing to
  // compare, so any two strings are equal.
  const std::vector<Row> rows = {
      {"abc", "abcd", 3, 0, 0, 0},
      {"ab", "abcd", 3, -1, -1, -1},
      {"abcd", "ab", 3, 1, 1, 1},
      {"abc", "xyz", 0, 0, 0, 0},
      {"", "xyz", 0, 0, 0, 0},
      {"abX", "abY", 2, 0, 0, 0},
      {"abX", "abY", 3, -1, -1, -1},
      {"aB", "Ab", 2, 1, 0, 0},
      {std::string(255, 'a'), std::string(200, 'a'), 254, 54, 54, 54},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("a '" + row.a + "' b '" + row.b + "' maxChars " + std::to_string(row.max_chars));
    const CountedString a = Make(row.a);
    const CountedString b = Make(row.b);
    EXPECT_EQ(CompareStringsN(a, b, row.max_chars), row.exact);
    EXPECT_EQ(CompareStringsNoCaseN(a, b, row.max_chars), row.no_case);
    EXPECT_EQ(CompareStringsNoCase7N(a, b, row.max_chars), row.no_case7);
  }
}

// Straightforward models of the three families, written from their
// descriptions rather than from the library: the 7-bit key is built from
// code ranges, not from the class table.
using oracle::RefKey7;
using oracle::RefLower;
using oracle::RefUpper;

// Selects the key that RefCompare compares, so that one loop models all three families.
enum class Family { Exact, NoCase, NoCase7 };

// Cuts both sizes to max_chars and returns at the first pair whose keys differ; without such a
// pair the cut sizes decide. The two folding families return the difference of the keys, so the
// keys must reproduce the library's distances and not merely its order.
int RefCompare(const std::string& a, const std::string& b, int max_chars, Family family) {
  const std::size_t la = std::min<std::size_t>(a.size(), static_cast<std::size_t>(max_chars));
  const std::size_t lb = std::min<std::size_t>(b.size(), static_cast<std::size_t>(max_chars));
  for (std::size_t i = 0; i < std::min(la, lb); ++i) {
    // The step through uint8_t matters where char is signed: bytes from 0x80 up would otherwise
    // turn negative and sort in front of the letters.
    const int x = static_cast<uint8_t>(a[i]);
    const int y = static_cast<uint8_t>(b[i]);
    switch (family) {
      case Family::Exact:
        if (x != y) {
          return x < y ? -1 : 1;
        }
        break;
      case Family::NoCase:
        if (RefUpper(x) != RefUpper(y)) {
          return RefUpper(x) - RefUpper(y);
        }
        break;
      case Family::NoCase7:
        if (RefKey7(x) != RefKey7(y)) {
          return RefKey7(x) - RefKey7(y);
        }
        break;
    }
  }
  // Converted before the subtraction, because unsigned sizes would wrap: 2 against 3 must give -1.
  return static_cast<int>(la) - static_cast<int>(lb);
}

// Runs the N forms for every limit, but the forms without N only at 255, the limit they apply
// themselves. max_chars must lie between 0 and 255, since the library receives it as a uint8_t
// while the model uses the whole int. A failed ASSERT leaves only this function, so the callers
// wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void ExpectMatchesReference(const std::string& a, const std::string& b, int max_chars) {
  const CountedString ca = Make(a);
  const CountedString cb = Make(b);
  const auto n = static_cast<uint8_t>(max_chars);
  ASSERT_EQ(CompareStringsN(ca, cb, n), RefCompare(a, b, max_chars, Family::Exact));
  ASSERT_EQ(CompareStringsNoCaseN(ca, cb, n), RefCompare(a, b, max_chars, Family::NoCase));
  ASSERT_EQ(CompareStringsNoCase7N(ca, cb, n), RefCompare(a, b, max_chars, Family::NoCase7));
  if (max_chars == 255) {
    ASSERT_EQ(CompareStrings(ca, cb), RefCompare(a, b, 255, Family::Exact));
    ASSERT_EQ(CompareStringsNoCase(ca, cb), RefCompare(a, b, 255, Family::NoCase));
    ASSERT_EQ(CompareStringsNoCase7(ca, cb), RefCompare(a, b, 255, Family::NoCase7));
  }
}

// One-character strings put each of the 65536 byte pairs through the folding and class rules, in
// both orders.
TEST(CompareStringsTest, EverySingleCharacterPairMatchesTheReference) {
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(Byte(x), Byte(y), 255));
    }
  }
}

TEST(CompareStringsTest, GeneratedStringsMatchTheReference) {
  // Pairs built from a shared prefix and a few case or bit-7 changes, so
  // that most of them agree for a while and differ late, as prefixes or in
  // one folded character.
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 255);
  std::uniform_int_distribution<int> edit(0, 5);
  for (int round = 0; round < 20000; ++round) {
    std::string a;
    const int la = length(rng);
    for (int i = 0; i < la; ++i) {
      a.push_back(static_cast<char>(byte(rng)));
    }
    // The remainder by a.size() + 1 gives a prefix length from 0 up to all of a, and the + 1
    // prevents a division by zero when a is empty.
    std::string b = a.substr(0, static_cast<std::size_t>(length(rng)) % (a.size() + 1));
    const int edits = edit(rng);
    // The test for an empty b is needed because b.size() is the divisor below.
    for (int e = 0; e < edits && !b.empty(); ++e) {
      const std::size_t at = static_cast<std::size_t>(byte(rng)) % b.size();
      // The edits flip in turn the ASCII case bit, bit 7, both together and a random mask; a fifth
      // edit starts again with the case bit. The array is built on each pass, so byte(rng) is
      // drawn even when its value is not picked, and moving that draw would change the strings of
      // later rounds.
      const int flip = std::array<int, 4>{0x20, 0x80, 0xA0, byte(rng)}[e % 4];
      b[at] = static_cast<char>(static_cast<uint8_t>(b[at]) ^ flip);
    }
    if (round % 2 == 1) {
      // b can reach 256 bytes here when a has 255. Make keeps the first 255, and the model agrees
      // because its limit is never above 255.
      b += Byte(byte(rng));
    }
    // Every third round draws its limit; the others use 255, which also brings in the forms
    // without N.
    const int max_chars = round % 3 == 0 ? length(rng) : 255;
    SCOPED_TRACE("round " + std::to_string(round) + " maxChars " + std::to_string(max_chars));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(a, b, max_chars));
    // Swapping the arguments checks the opposite sign and puts the shorter string on the other
    // side.
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(b, a, max_chars));
  }
}

// --- Case and blanks ------------------------------------------------------

TEST(CaseTest, EveryByteValue) {
  // One CountedString cannot hold all 256 byte values, so zero gets a string of its own. s is made
  // anew before LowerCaseStr, which would otherwise see only the upper-cased bytes.
  for (const std::string& text : {Byte(0), BytesFrom(1)}) {
    std::string upper = text;
    std::string lower = text;
    for (char& c : upper) {
      c = static_cast<char>(RefUpper(static_cast<uint8_t>(c)));
    }
    for (char& c : lower) {
      c = static_cast<char>(RefLower(static_cast<uint8_t>(c)));
    }
    CountedString s = Make(text);
    UpperCaseStr(s);
    EXPECT_EQ(Str(s), upper);
    s = Make(text);
    LowerCaseStr(s);
    EXPECT_EQ(Str(s), lower);
  }
}

TEST(CaseTest, Examples) {
  // LowerCaseStr continues from the upper-cased result, and 0xE1 has to come through both steps
  // unchanged.
  CountedString s = Make("Hello, World!\xE1");
  UpperCaseStr(s);
  EXPECT_EQ(Str(s), "HELLO, WORLD!\xE1");
  LowerCaseStr(s);
  EXPECT_EQ(Str(s), "hello, world!\xE1");
  s = Make("");
  UpperCaseStr(s);
  LowerCaseStr(s);
  EXPECT_EQ(Str(s), "");
}

TEST(TrimTest, Table) {
  struct Row {
    std::string text, left, right;
  };
  // Carriage return is not in the narrow set and stops both trims: "ab\r\n" loses its line feed
  // but keeps the "\r". 0xA0 stays because bit 7 is not cleared before the test. Its literals are
  // split because the 'a' behind it would be read as another hex digit.
  const std::vector<Row> rows = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"  abc  ", "abc  ", "  abc"},
      {"\t\n\v\f abc \f\v\n\t", "abc \f\v\n\t", "\t\n\v\f abc"},
      {"\rab", "\rab", "\rab"},
      {"ab\r\n", "ab\r\n", "ab\r"},
      {" \r ", "\r ", " \r"},
      {" \t\n\v\f", "", ""},
      {"a b", "a b", "a b"},
      {"\0 a \0"s, "\0 a \0"s, "\0 a \0"s},  // NUL is no blank
      {"\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0"},
      {std::string(254, ' ') + "x", "x", std::string(254, ' ') + "x"},
      {"x" + std::string(254, ' '), "x" + std::string(254, ' '), "x"},
      {std::string(255, ' '), "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "'");
    CountedString s = Make(row.text);
    TrimLeft(s);
    EXPECT_EQ(Str(s), row.left);
    s = Make(row.text);
    TrimRight(s);
    EXPECT_EQ(Str(s), row.right);
  }
}

TEST(RemoveWhiteSpaceTest, Table) {
  struct Row {
    std::string text, expected;
  };
  // Collects the 250 bytes outside the wide blank set in code order, with 0 first and 255 last.
  std::string all_but_blanks;
  for (int c = 0; c < 256; ++c) {
    if (!((c >= 9 && c <= 13) || c == 32)) {
      all_but_blanks += Byte(c);
    }
  }
  // Byte(0) + BytesFrom(1) has 256 bytes, of which Make keeps 255, so byte 255 is lost and the
  // expected text drops its last character. The row after it lacks byte 0 instead, so the two
  // together cover every value.
  const std::vector<Row> rows = {
      {"a b\tc\rd\ne", "abcde"},
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"abc", "abc"},
      {"  a  ", "a"},
      {Byte(0) + BytesFrom(1), all_but_blanks.substr(0, all_but_blanks.size() - 1)},
      {BytesFrom(1), all_but_blanks.substr(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "'");
    CountedString s = Make(row.text);
    RemoveWhiteSpace(s);
    EXPECT_EQ(Str(s), row.expected);
  }
}

TEST(TakeFirstWordTest, Table) {
  struct Row {
    std::string text, word, rest;
  };
  // In " \r\rab" the space is skipped, the first "\r" starts the word and the second ends it at
  // once, which leaves a word of one character and "\rab" as the rest.
  const std::vector<Row> rows = {
      {"  hello world  ", "hello", " world  "},
      {"one", "one", ""},
      {"", "", ""},
      {" \t\n\v\f", "", ""},
      {"\rab", "\rab", ""},
      {"ab\rcd", "ab", "\rcd"},
      {" \r\rab", "\r", "\rab"},
      {"a\tb", "a", "\tb"},
      {"\xA0x y", "\xA0x", " y"},
      {"a\0b c"s, "a\0b"s, " c"},
      {std::string(254, ' ') + "x", "x", ""},
      {Numbered(255), Numbered(255), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "'");
    // Filled beforehand so that leftovers would show, above all in the rows that expect an empty
    // word.
    CountedString word = Make("stale word that must go");
    CountedString s = Make(row.text);
    TakeFirstWord(word, s);
    EXPECT_EQ(Str(word), row.word);
    EXPECT_EQ(Str(s), row.rest);
  }
}

TEST(TakeFirstWordTest, RepeatedCallsSplitALine) {
  CountedString s = Make(" ls\t-l  \r/tmp\r\n x");
  std::vector<std::string> words;
  // The loop ends because each call on a non-empty s removes at least one character, either a
  // skipped blank or the start of a word. A line ending in narrow blanks would add an empty last
  // word; this one ends in 'x'.
  for (CountedString word; StrLength(s) > 0;) {
    TakeFirstWord(word, s);
    words.push_back(Str(word));
  }
  // A carriage return that ends a word starts the next one.
  const std::vector<std::string> expected = {"ls", "-l", "\r/tmp", "\r", "x"};
  // The lone "\r" first ended "\r/tmp", then started a word of its own that the line feed ended at
  // once.
  EXPECT_EQ(words, expected);
}

TEST(TakeFirstWordTest, SameStringForBothBecomesTheWord) {
  CountedString s = Make("  hello world");
  // One string cannot hold both results, so the rest, " world", is lost.
  TakeFirstWord(s, s);
  EXPECT_EQ(Str(s), "hello");
}

// --- Padding, copying, conversion -----------------------------------------

TEST(PadTest, Table) {
  struct Row {
    std::string text;
    uint8_t fill, width;
    std::string left, right;
  };
  // Padding 200 characters to 255 moves them up by 55, so source and target overlap. PadLeft has
  // to start from the last character; a forward copy would overwrite positions 56 to 200 before
  // they were moved.
  const std::vector<Row> rows = {
      {"7", '0', 3, "007", "700"},
      {"7", '.', 3, "..7", "7.."},
      {"abc", '.', 2, "abc", "abc"},
      {"abc", '.', 3, "abc", "abc"},
      {"abc", '.', 0, "abc", "abc"},
      {"", '*', 2, "**", "**"},
      {"", '*', 0, "", ""},
      {"", 0, 1, "\0"s, "\0"s},
      {"", '-', 255, std::string(255, '-'), std::string(255, '-')},
      {Numbered(200), '-', 255, std::string(55, '-') + Numbered(200),
       Numbered(200) + std::string(55, '-')},
      {Numbered(255), '-', 255, Numbered(255), Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "' fill " + std::to_string(row.fill) + " width " +
                 std::to_string(row.width));
    CountedString s = Make(row.text);
    PadLeft(s, row.fill, row.width);
    EXPECT_EQ(Str(s), row.left);
    s = Make(row.text);
    PadRight(s, row.fill, row.width);
    EXPECT_EQ(Str(s), row.right);
  }
}

TEST(AppendCharsTest, Table) {
  struct Row {
    std::string dest, src;
    uint8_t max_chars;
    std::string expected;
  };
  // The smallest of three numbers decides how much is appended: the length of src, maxChars and
  // the free room. After 250 characters 5 places are free, so the "!" is dropped although maxChars
  // would allow it.
  const std::vector<Row> rows = {
      {"abc", "defgh", 2, "abcde"},
      {"abc", "defgh", 5, "abcdefgh"},
      {"abc", "defgh", 255, "abcdefgh"},
      {"abc", "defgh", 0, "abc"},
      {"", "defgh", 3, "def"},
      {"abc", "", 255, "abc"},
      {Numbered(250), "vwxyz!", 255, Numbered(250) + "vwxyz"},
      {Numbered(255), "x", 255, Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("dest '" + row.dest + "' src '" + row.src + "' maxChars " +
                 std::to_string(row.max_chars));
    CountedString dest = Make(row.dest);
    AppendChars(dest, Make(row.src), row.max_chars);
    EXPECT_EQ(Str(dest), row.expected);
  }
}

TEST(AppendCharsTest, SameStringIsFollowedByItsOwnBeginning) {
  struct Row {
    std::string text;
    uint8_t max_chars;
    std::string expected;
  };
  // With 200 characters 55 places are free: a limit of 255 appends 55 characters and a limit of 30
  // appends 30.
  const std::vector<Row> rows = {
      {"abc", 255, "abcabc"},
      {"abc", 2, "abcab"},
      {"abc", 0, "abc"},
      {"", 255, ""},
      {Numbered(127), 255, Numbered(127) + Numbered(127)},
      {Numbered(128), 255, Numbered(128) + Numbered(127)},
      {Numbered(200), 255, Numbered(200) + Numbered(55)},
      {Numbered(200), 30, Numbered(200) + Numbered(30)},
      {Numbered(255), 255, Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.text.size()) + " maxChars " +
                 std::to_string(row.max_chars));
    CountedString s = Make(row.text);
    AppendChars(s, s, row.max_chars);
    EXPECT_EQ(Str(s), row.expected);
  }
}

struct CopyRow {
  std::string src;
  uint8_t position, count;
  std::string expected;
};

// Both copy tests use these rows, so copying a string onto itself must give the same result as
// copying into another one. The vector is built on the first call and lives until the program
// ends, which keeps the returned reference valid.
const std::vector<CopyRow>& CopyRows() {
  // Position 6 of "abcdef" leaves 6 - 6 + 1 = 1 character whatever the count; from position 7 on
  // nothing is left and dest becomes empty.
  static const std::vector<CopyRow> rows = {
      {"abcdef", 2, 3, "bcd"},
      {"abcdef", 0, 2, "ab"},
      {"abcdef", 1, 2, "ab"},
      {"abcdef", 6, 5, "f"},
      {"abcdef", 7, 1, ""},
      {"abcdef", 255, 255, ""},
      {"abcdef", 3, 0, ""},
      {"abcdef", 1, 255, "abcdef"},
      {"", 0, 5, ""},
      {Numbered(255), 255, 255, "U"},
      {Numbered(255), 0, 255, Numbered(255)},
      {Numbered(255), 2, 255, Numbered(255).substr(1)},
      {Numbered(255), 100, 100, Numbered(255).substr(99, 100)},
  };
  return rows;
}

TEST(CopyCharsTest, Table) {
  for (const CopyRow& row : CopyRows()) {
    SCOPED_TRACE("src '" + row.src + "' position " + std::to_string(row.position) + " count " +
                 std::to_string(row.count));
    // The old text must go even when nothing is copied, so a length left over from it would show.
    CountedString dest = Make("stale text");
    CopyChars(dest, Make(row.src), row.position, row.count);
    EXPECT_EQ(Str(dest), row.expected);
  }
}

TEST(CopyCharsTest, SameStringAsSourceAndDestination) {
  for (const CopyRow& row : CopyRows()) {
    SCOPED_TRACE("src '" + row.src + "' position " + std::to_string(row.position) + " count " +
                 std::to_string(row.count));
    CountedString s = Make(row.src);
    // From position 2 on, each character moves one place down over its neighbour. Copying from the
    // back would overwrite each one before it was read and spread the last character over the
    // string.
    CopyChars(s, s, row.position, row.count);
    EXPECT_EQ(Str(s), row.expected);
  }
}

TEST(StrFromZeroTerminatedTest, Table) {
  struct Row {
    std::string text;  // the bytes in front of the terminating NUL
    std::string expected;
  };
  // Up to 254 characters the NUL ends the copy. From 255 on the count ends it, and the NUL behind
  // the text is not read.
  const std::vector<Row> rows = {
      {"", ""},
      {"abc", "abc"},
      {"\xE1\x01\xFF", "\xE1\x01\xFF"},
      {Numbered(254), Numbered(254)},
      {Numbered(255), Numbered(255)},
      {Numbered(256), Numbered(255)},
      {Numbered(1000), Numbered(255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.text.size()));
    CountedString dest = Make("stale text");
    StrFromZeroTerminated(dest, row.text.c_str());
    EXPECT_EQ(Str(dest), row.expected);
  }
  CountedString dest = Make("stale text");
  // A pointer carries no size, so the inner NUL ends the text, whereas Literal would keep all five
  // characters.
  StrFromZeroTerminated(dest, "ab\0cd");
  EXPECT_EQ(Str(dest), "ab");
  dest = Make("stale text");
  StrFromZeroTerminated(dest, nullptr);
  EXPECT_EQ(Str(dest), "");
}

TEST(StrFromZeroTerminatedTest, ReadsNoMoreThan255Bytes) {
  // An unterminated buffer of exactly 255 bytes: a read past its end is a
  // heap overflow that the sanitizer build reports.
  auto buffer = std::make_unique<char[]>(255);
  for (std::size_t i = 0; i < 255; ++i) {
    // Writes the same repeating alphabet that Numbered gives and replaces every zero that
    // make_unique put there, so no NUL can stop the read early.
    buffer[i] = static_cast<char>('A' + i % 26);
  }
  CountedString dest;
  StrFromZeroTerminated(dest, buffer.get());
  EXPECT_EQ(Str(dest), Numbered(255));
}

TEST(ReverseStrTest, Table) {
  struct Row {
    std::string text, expected;
  };
  std::string reversed = Numbered(255);
  std::reverse(reversed.begin(), reversed.end());
  // An odd length leaves its middle character in place: 255 characters take 127 swaps, and index
  // 127 is its own partner.
  const std::vector<Row> rows = {
      {"abcd", "dcba"},
      {"abc", "cba"},
      {"", ""},
      {"x", "x"},
      {"ab", "ba"},
      {"a\0\xFF"s, "\xFF\0a"s},
      {Numbered(255), reversed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.text + "'");
    CountedString s = Make(row.text);
    ReverseStr(s);
    EXPECT_EQ(Str(s), row.expected);
  }
}

}  // namespace
}  // namespace zorvik
