/*
 * Checks the formatters and parsers, and the internal helpers beneath them, by comparing each
 * result with a value worked out another way. The expected values come from tables of literal
 * cases, from std::to_chars, from the hardware's own / and %, and from the reference functions in
 * the oracle namespace. One set of boundary and pseudo-random values feeds the format, fixed-width
 * and read-back tests, and the generators use fixed seeds, so a failing case comes up again on the
 * next run. Formatter results are mostly written over a text full of junk, so that leftovers show.
 * The last tests close the loop: formatted text is parsed back, and generated near-numbers go
 * through the parsers.
 */
#include "radix/radix.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "radix/radix_internal.h"
#include "shortstr/counted_string.h"
#include "tests/support/oracles.h"

namespace zorvik {
namespace {

using radix_internal::CharReader;
using radix_internal::DigitChar;
using radix_internal::DigitValue;
using radix_internal::DivideByBase;
using radix_internal::NextChar;

// The view carries its own length, so a NUL inside the text survives when the caller passes a
// std::string or a sized view; a bare literal ends at its first NUL.
CountedString Text(std::string_view s) { return FromView(s); }

std::string Str(const CountedString& s) { return std::string(View(s)); }

// A text full of '#' behind a full length, so that anything a formatter
// failed to clear shows in its result.
CountedString Junk() {
  CountedString s;
  s.chars.fill('#');
  s.length = kMaxStringLength;
  return s;
}

// Boundary values: 0, 1, the signed and unsigned limits, and every power of
// two with its neighbours.
std::vector<uint32_t> BoundaryValues() {
  std::vector<uint32_t> values = {0u,          1u,          2u,         9u,          10u,
                                  35u,         36u,         255u,       1000000000u, 0x7FFFFFFFu,
                                  0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  // Bit 0 is left out because its neighbours 0, 1 and 2 are listed above. At bit 31, p + 1 is
  // 80000001h and still fits.
  for (int bit = 1; bit < 32; ++bit) {
    const uint32_t p = 1u << bit;
    values.insert(values.end(), {p - 1u, p, p + 1u});
  }
  return values;
}

// The boundary values come first, then the random ones. FormatFixedWidthTest relies on this order
// when it takes only the front of the list.
std::vector<uint32_t> SampleValues(int random_count) {
  std::vector<uint32_t> values = BoundaryValues();
  std::mt19937 rng(12345);
  for (int i = 0; i < random_count; ++i) {
    const uint32_t v = static_cast<uint32_t>(rng());
    // Mix in short values as well as full-width ones.
    values.push_back(i % 3 == 0 ? v >> (rng() % 32) : v);
  }
  return values;
}

// The reference rendering: std::to_chars in upper case.
std::string Reference(uint32_t value, int base) {
  // 40 characters hold the longest case, 32 digits in base 2. std::to_chars writes no closing NUL,
  // so the end of the text is result.ptr.
  std::array<char, 40> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, base);
  std::string s(buffer.data(), result.ptr);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// The reference fixed-width text: padded with zeros or cut to the lowest
// width digits, then the first 255 characters of that.
std::string ReferenceFixed(uint32_t value, int base, int width) {
  if (width <= 0) {
    return "";
  }
  std::string digits = Reference(value, base);
  const auto w = static_cast<std::size_t>(width);
  if (digits.size() < w) {
    digits.insert(0, w - digits.size(), '0');
  } else {
    // Keeps the lowest w digits: 291 in base 16 is "123", and width 2 erases one character to
    // leave "23". When the sizes are equal nothing is erased.
    digits.erase(0, digits.size() - w);
  }
  return digits.substr(0, kMaxStringLength);
}

// Hands an unsigned test value to the int32_t interface with the same 32 bits: 0xFFFFFFFF becomes
// -1.
int32_t Bits(uint32_t v) { return static_cast<int32_t>(v); }

// ---------------------------------------------------------------- internals

TEST(DigitCharTest, WholeAlphabet) {
  const std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int16_t d = 0; d < 36; ++d) {
    EXPECT_EQ(DigitChar(d), static_cast<uint8_t>(alphabet[d])) << "digit " << d;
  }
}

// Covers the whole contract for the divisor, 1 to 32768, not just the bases 2 to 36 that the
// formatters pass. The upper end matters most, since there the partial remainder comes closest to
// needing a 17th bit.
TEST(DivideByBaseTest, MatchesHardwareDivision) {
  std::vector<uint32_t> dividends = BoundaryValues();
  std::mt19937 rng(777);
  for (int i = 0; i < 24; ++i) {
    dividends.push_back(static_cast<uint32_t>(rng()));
  }
  for (uint32_t divisor = 1; divisor <= 32768; ++divisor) {
    for (uint32_t dividend : dividends) {
      uint32_t quotient = 0xDEADBEEF;
      // A remainder that was never written would show: 0xBEEF is 48879, more than any remainder of
      // a divisor up to 32768.
      uint16_t remainder = 0xBEEF;
      DivideByBase(dividend, static_cast<uint16_t>(divisor), quotient, remainder);
      ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
    }
  }
}

TEST(NextCharTest, YieldsEachCharacterThenNulForever) {
  // The explicit length 3 keeps the NUL in the middle, which must be yielded as an ordinary
  // character.
  const CountedString text = Text(std::string_view("a\0b", 3));
  CharReader reader{text};
  const uint8_t expected[] = {'a', 0, 'b', 0, 0, 0};
  for (std::size_t i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(NextChar(reader), expected[i]) << "call " << i;
    EXPECT_EQ(reader.current, expected[i]) << "call " << i;
  }
  // Six calls moved the cursor by three only: the NUL inside the text counts as consumed, the NULs
  // after the end do not. A cursor that went on would pass the length and read beyond the text.
  EXPECT_EQ(reader.cursor, 3);

  const CountedString empty;
  CharReader on_empty{empty};
  EXPECT_EQ(NextChar(on_empty), 0);
  EXPECT_EQ(on_empty.cursor, 0);
}

TEST(DigitValueTest, EveryCodeInEveryBase) {
  // DigitValue does not check the base itself, so bases outside 2 to 36 are tried too: at 0 or
  // below no digit is accepted, and above 36 the whole alphabet is.
  for (int16_t base = -11; base <= 40; ++base) {
    for (int code = 0; code < 256; ++code) {
      const auto expected = static_cast<int>(oracle::RefDigit(static_cast<uint8_t>(code)));
      int16_t digit = -99;
      const bool accepted = DigitValue(static_cast<uint8_t>(code), base, digit);
      // One comparison covers both kinds of refusal. It needs the oracle to give a code that is no
      // digit a value of at least 40, so that it is refused even in the largest base tried.
      ASSERT_EQ(accepted, expected < base) << "code " << code << " base " << base;
      if (accepted) {
        ASSERT_EQ(digit, expected) << "code " << code << " base " << base;
      }
    }
  }
}

// ---------------------------------------------------------------- formatting

TEST(FormatTest, ListedCases) {
  struct Row {
    const char* routine;
    uint32_t value;
    int16_t base;
    int16_t width;
    std::string expected;
  };
  const std::string ones(32, '1');
  // In the row with width 300 the digits 101 of the value 5 are among the 45 lowest that fall off
  // the full text, so only zeros remain. "ZZ" is 35 * 36 + 35 = 1295.
  const std::vector<Row> rows = {
      {"unsigned", 0xFFFFFFFFu, 2, 0, ones},
      {"unsigned", 0xFFFFFFFFu, 8, 0, "37777777777"},
      {"unsigned", 0xFFFFFFFFu, 10, 0, "4294967295"},
      {"unsigned", 0xFFFFFFFFu, 16, 0, "FFFFFFFF"},
      {"unsigned", 0xFFFFFFFFu, 36, 0, "1Z141Z3"},
      {"unsigned", 255u, 16, 0, "FF"},
      {"unsigned", 1295u, 36, 0, "ZZ"},
      {"unsigned", 0x80000000u, 10, 0, "2147483648"},
      {"fixed", 5u, 2, 32, std::string(29, '0') + "101"},
      {"fixed", 5u, 16, 8, "00000005"},
      {"fixed", 0xFFFFFFFFu, 8, 11, "37777777777"},
      {"fixed", 291u, 16, 2, "23"},
      {"fixed", 0xFFFFFFFFu, 16, 1, "F"},
      {"fixed", 7u, 10, 0, ""},
      {"fixed", 7u, 10, -1, ""},
      {"fixed", 7u, 10, -32768, ""},
      {"fixed", 5u, 2, 300, std::string(255, '0')},
      // 256 digits asked for: the lowest one is the one that drops out.
      {"fixed", 0xFFFFFFFFu, 2, 256, std::string(224, '0') + std::string(31, '1')},
      {"fixed", 0u, 10, 255, std::string(255, '0')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.routine) + " value=" + std::to_string(row.value) +
                 " base=" + std::to_string(row.base) + " width=" + std::to_string(row.width));
    CountedString text = Junk();
    // The string_view makes this a comparison of characters; two const char* would be compared as
    // addresses.
    if (std::string_view(row.routine) == "unsigned") {
      FormatUnsigned(Bits(row.value), text, row.base);
    } else {
      FormatFixedWidth(Bits(row.value), text, row.base, row.width);
    }
    EXPECT_EQ(Str(text), row.expected);
  }
}

// Zero needs its one digit written before the value is tested, which is why FormatUnsigned uses a
// do-while loop; a test at the top would give an empty text.
TEST(FormatTest, ZeroInEveryBase) {
  for (int16_t base = 2; base <= 36; ++base) {
    CountedString text = Junk();
    FormatUnsigned(0, text, base);
    EXPECT_EQ(Str(text), "0") << "base " << base;
  }
}

TEST(FormatTest, InvalidBaseLeavesEmptyText) {
  // Base 1 is more than a formality: dividing by 1 leaves the value unchanged, so without the
  // range check the loop in FormatUnsigned would not end for 12345.
  for (int16_t base : {-32768, -10, -1, 0, 1, 37, 100, 32767}) {
    CountedString text = Junk();
    FormatUnsigned(12345, text, base);
    EXPECT_EQ(text.length, 0) << "FormatUnsigned base " << base;
    // Filled again because the call before has just emptied the text, and an empty text would pass
    // the next check even if nothing were cleared.
    text = Junk();
    FormatFixedWidth(12345, text, base, 8);
    EXPECT_EQ(text.length, 0) << "FormatFixedWidth base " << base;
  }
}

TEST(FormatSignedTest, ListedCases) {
  struct Row {
    uint32_t value;
    std::string expected;
  };
  // The values around 80000000h test the negation: 80000001h is negated to 7FFFFFFFh, 2147483647,
  // and gets its '-' in front.
  const Row rows[] = {
      {0u, "0"},
      {0xFFFFFFFFu, "-1"},
      {2147483647u, "2147483647"},
      {0x80000000u, "-2147483648"},
      {0x80000001u, "-2147483647"},
      {10u, "10"},
  };
  for (const Row& row : rows) {
    CountedString text = Junk();
    FormatSigned(Bits(row.value), text);
    EXPECT_EQ(Str(text), row.expected) << "value " << Bits(row.value);
  }
}

TEST(FormatTest, MatchesToCharsInEveryBase) {
  const std::vector<uint32_t> values = SampleValues(200);
  for (int16_t base = 2; base <= 36; ++base) {
    for (uint32_t v : values) {
      CountedString text = Junk();
      FormatUnsigned(Bits(v), text, base);
      ASSERT_EQ(Str(text), Reference(v, base)) << "value " << v << " base " << base;
    }
  }
  for (uint32_t v : values) {
    CountedString text = Junk();
    FormatSigned(Bits(v), text);
    std::array<char, 16> buffer{};
    // Bits(v) is signed, so this picks the signed std::to_chars, which writes the '-' itself; 16
    // characters are enough for the 11 of -2147483648.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), Bits(v));
    ASSERT_EQ(Str(text), std::string(buffer.data(), result.ptr)) << "value " << Bits(v);
  }
}

TEST(FormatFixedWidthTest, MatchesPaddedReference) {
  const std::vector<uint32_t> values = SampleValues(40);
  // 255 just fills the text and 256 pushes out one digit. At 287 the 32 lowest digits drop out,
  // which is the whole value even in base 2, so the result is all zeros.
  std::vector<int16_t> widths = {-1, 255, 256, 287, 300};
  for (int16_t w = 0; w <= 40; ++w) {
    widths.push_back(w);
  }
  for (int16_t base = 2; base <= 36; ++base) {
    for (int16_t width : widths) {
      // The long widths are slow per call; the boundary values cover them.
      const std::size_t count = width > 40 ? 16 : values.size();
      for (std::size_t i = 0; i < count; ++i) {
        CountedString text = Junk();
        FormatFixedWidth(Bits(values[i]), text, base, width);
        ASSERT_EQ(Str(text), ReferenceFixed(values[i], base, width))
            << "value " << values[i] << " base " << base << " width " << width;
      }
    }
  }
}

// ---------------------------------------------------------------- parsing

TEST(ParseSignedDecimalTest, ListedCases) {
  struct Row {
    std::string text;
    int32_t expected;
  };
  // The split literals are needed: "\034" in one piece would be a single octal escape, and "\xA05"
  // one overlong hex escape. Numbers beyond 32 bits wrap: 99999999999 less 23 * 4294967296 is
  // 1215752191, and -4294967295 comes out as 1.
  const Row rows[] = {
      {"", 0},
      {"   ", 0},
      {"  -12x", -12},
      {"+7", 7},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"--5", 0},
      {"+-5", 0},
      {"12 34", 12},
      {"007", 7},
      {"1e3", 1},
      {"0x1F", 0},
      {"-0", 0},
      {"\t\r\n 42", 42},
      {"\v\f42", 42},
      {"2147483647", 2147483647},
      {"-2147483648", Bits(0x80000000u)},
      {"2147483648", Bits(0x80000000u)},
      {"4294967295", -1},
      {"4294967296", 0},
      {"-4294967295", 1},
      {"99999999999", 1215752191},
      {std::string("12\0"
                   "34",
                   5),
       12},
      {"x5", 0},
      {"\xA0"
       "5",
       0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseSignedDecimal(Text(row.text)), row.expected) << "text \"" << row.text << "\"";
  }
}

TEST(ParseInBaseTest, ListedCases) {
  struct Row {
    std::string text;
    int16_t base;
    uint32_t expected;
  };
  // A character that is no digit of the base ends the number without spoiling it: "102" in base 2
  // reads "10" and gives 2, "19" in base 8 gives 1. "100000000" in base 16 is 2^32 and wraps to 0,
  // while 255 ones in base 2 leave the low 32 bits all set.
  const Row rows[] = {
      {"ff", 16, 255u},
      {"FF", 16, 255u},
      {"fF", 16, 255u},
      {"  1011", 2, 11u},
      {"102", 2, 2u},
      {"19", 8, 1u},
      {"777", 8, 511u},
      {"-5", 10, 0u},
      {"+5", 10, 0u},
      {"", 16, 0u},
      {"   ", 16, 0u},
      {"FFFFFFFF", 16, 0xFFFFFFFFu},
      {"37777777777", 8, 0xFFFFFFFFu},
      {"100000000", 16, 0u},
      {"4294967297", 10, 1u},
      {"Zz", 36, 1295u},
      {"g", 16, 0u},
      {"G1", 16, 0u},
      {"1 2", 10, 1u},
      {"12abc", 10, 12u},
      {"12", 1, 0u},
      {"12", 37, 0u},
      {"12", -10, 0u},
      {"12", 0, 0u},
      {"yZ", 35, 34u},  // Z is 35, no digit of base 35
      {std::string(255, '1'), 2, 0xFFFFFFFFu},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseInBase(Text(row.text), row.base), Bits(row.expected))
        << "text \"" << row.text << "\" base " << row.base;
  }
}

TEST(ParseTest, ReadsBackWhatTheFormattersWrite) {
  const std::vector<uint32_t> values = SampleValues(200);
  // Indexed by base: the number of digits 0xFFFFFFFF takes in it, 32 in base 2 and 7 in base 36. A
  // smaller width would cut off leading digits and the value could not be read back. Entries 0 and
  // 1 only fill the places of invalid bases.
  const int full_width[37] = {0, 0, 32, 21, 16, 14, 13, 12, 11, 11, 10, 10, 9, 9, 9, 9, 8, 8, 8,
                              8, 8, 8,  8,  8,  7,  7,  7,  7,  7,  7,  7,  7, 7, 7, 7, 7, 7};
  for (int16_t base = 2; base <= 36; ++base) {
    for (uint32_t v : values) {
      CountedString text;
      FormatUnsigned(Bits(v), text, base);
      ASSERT_EQ(ParseInBase(text, base), Bits(v)) << "value " << v << " base " << base;
      // Lower-case letters read the same.
      for (std::size_t i = 0; i < text.length; ++i) {
        // Digits lie below 'A' in the character code, so only letters are moved; 'A' is 41h and
        // 'a' 61h.
        if (text.chars[i] >= 'A') {
          text.chars[i] = static_cast<uint8_t>(text.chars[i] + 0x20);
        }
      }
      ASSERT_EQ(ParseInBase(text, base), Bits(v)) << "lower case, value " << v << " base " << base;
      FormatFixedWidth(Bits(v), text, base, static_cast<int16_t>(full_width[base]));
      ASSERT_EQ(ParseInBase(text, base), Bits(v)) << "fixed, value " << v << " base " << base;
    }
  }
  for (uint32_t v : values) {
    CountedString text;
    FormatSigned(Bits(v), text);
    ASSERT_EQ(ParseSignedDecimal(text), Bits(v)) << "value " << Bits(v);
  }
}

// Texts shaped like numbers with every kind of disturbance: white space of
// all six kinds, signs (also doubled or followed by a space), digits and
// letters in both cases, numbers far too long for 32 bits, NUL, bytes from
// 80h up and other junk, plus wholly random bytes.
std::vector<std::string> GeneratedTexts() {
  std::mt19937 rng(2024);
  // Must not be given an empty view, as the remainder by size 0 is undefined.
  auto pick = [&rng](std::string_view from) { return from[rng() % from.size()]; };
  const std::string_view white("\t\n\v\f\r ", 6);
  const std::string_view signs = "+-";
  const std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr char kJunk[] = "\0 +-.x_~@[`{\x7F\x80\xB0\xE1\xFF\x08\x0E";
  // The length comes from the array, less its closing NUL. The first junk character is itself a
  // NUL, so a view made from the bare pointer would be empty.
  const std::string_view junk(kJunk, sizeof kJunk - 1);
  std::vector<std::string> texts;
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    if (n % 10 == 9) {
      // At most 255 bytes, so the text fits a CountedString whole.
      const std::size_t length = rng() % 256;
      for (std::size_t i = 0; i < length; ++i) {
        s.push_back(static_cast<char>(rng() & 0xFF));
      }
      texts.push_back(s);
      continue;
    }
    for (unsigned i = rng() % 4; i > 0; --i) {
      s.push_back(pick(white));
    }
    if (rng() % 3 == 0) {
      s.push_back(pick(signs));
    }
    // One text in ten gets another sign or a white space here, which after a sign gives forms such
    // as "+-5" or "- 5" that ParseSignedDecimal must read as 0.
    if (rng() % 10 == 0) {
      s.push_back(rng() % 2 != 0 ? pick(signs) : pick(white));
    }
    // Mostly short numbers, sometimes over-long ones.
    const unsigned length = rng() % 4 == 0 ? rng() % 60 : rng() % 12;
    for (unsigned i = 0; i < length; ++i) {
      // Each character is, half the time, a decimal digit for certain. Drawing only from all 62
      // would end most decimal numbers after a character or so and seldom reach the wrap at 32
      // bits.
      s.push_back(rng() % 2 != 0 ? pick(digits.substr(0, 10)) : pick(digits));
    }
    for (unsigned i = rng() % 4; i > 0; --i) {
      s.push_back(rng() % 2 != 0 ? pick(junk) : pick(digits));
    }
    texts.push_back(s.substr(0, kMaxStringLength));
  }
  return texts;
}

TEST(ParseTest, MatchesReferenceOnGeneratedTexts) {
  const std::vector<std::string> texts = GeneratedTexts();
  // Invalid bases on both sides of the range are included, as are 11, 17 and 35, where the last
  // accepted letter is 'A', 'G' and 'Y'.
  const int16_t bases[] = {-10, 0, 1, 2, 3, 7, 8, 10, 11, 16, 17, 35, 36, 37};
  for (const std::string& s : texts) {
    const CountedString text = Text(s);
    // The oracle reads the std::string itself while the parser reads the CountedString made from
    // it, so the two agree only because no generated text is longer than a CountedString can hold.
    ASSERT_EQ(ParseSignedDecimal(text), oracle::RefParseSignedDecimal(s)) << "text \"" << s << "\"";
    for (int16_t base : bases) {
      ASSERT_EQ(ParseInBase(text, base), Bits(oracle::RefParseInBase(s, base)))
          << "text \"" << s << "\" base " << base;
    }
  }
}

}  // namespace
}  // namespace zorvik
