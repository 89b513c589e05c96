// Fuzz target for the radix module: both parsers against a plain 64-bit
// reference reduced modulo 2^32, for every base (invalid ones too), and the
// formatters against a reference rendering and back through the parsers.
//
// Input: 4 bytes of value, 2 bytes of width (reduced modulo 320 except for
// the two extremes), then the text to parse (at most 255 bytes are used).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "radix/radix.h"
#include "shortstr/counted_string.h"
#include "tests/support/oracles.h"

namespace zorvik::fuzz {
namespace {

using oracle::kModulus;
using oracle::RefDigit;
using oracle::RefDigits;
using oracle::RefFormatUnsigned;
using oracle::RefParseInBase;
using oracle::RefParseSignedDecimal;

std::string RefFormatFixedWidth(uint32_t value, int base, int width) {
  if (base < 2 || base > 36 || width <= 0) {
    return "";
  }
  // Digits beyond the 255th would only be leading zeros past what the text
  // can hold: the formatter keeps the highest-order 255 of those asked for.
  return RefDigits(value, static_cast<unsigned>(base), width).substr(0, 255);
}

// A text whose storage behind its length is full of digits, so a parser that
// reads past the length gives itself away.
CountedString TextOf(std::string_view bytes) {
  CountedString s;
  s.chars.fill('7');
  for (size_t i = 0; i < bytes.size() && i < kMaxStringLength; ++i) {
    s.chars[i] = static_cast<uint8_t>(bytes[i]);
  }
  s.length = static_cast<uint8_t>(bytes.size() < kMaxStringLength ? bytes.size() : 255);
  return s;
}

// A text left full by a previous result, to show that formatters empty it first.
CountedString Cluttered() {
  CountedString s;
  s.chars.fill('#');
  s.length = 200;
  return s;
}

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", v);
  return buffer;
}

void CheckParsers(std::string_view bytes) {
  const CountedString text = TextOf(bytes);
  const std::string_view used = View(text);
  const int32_t signed_result = ParseSignedDecimal(text);
  FUZZ_CHECK(signed_result == RefParseSignedDecimal(used),
             "ParseSignedDecimal(\"" + Printable(used) + "\") = " + std::to_string(signed_result) +
                 ", want " + std::to_string(RefParseSignedDecimal(used)));

  // Every base from well below 2 to well above 36, and a few whose low byte
  // alone would be a valid base.
  constexpr std::array<int16_t, 8> kOddBases = {INT16_MIN, -256 + 16, -1000, 256 + 2,
                                                256 + 10,  256 + 16,  1000,  INT16_MAX};
  auto check = [&](int16_t base) {
    const uint32_t got = static_cast<uint32_t>(ParseInBase(text, base));
    const uint32_t want = RefParseInBase(used, base);
    FUZZ_CHECK(got == want, "ParseInBase(\"" + Printable(used) + "\", " + std::to_string(base) +
                                ") = " + Hex(got) + ", want " + Hex(want));
  };
  for (int base = -12; base <= 40; ++base) {
    check(static_cast<int16_t>(base));
  }
  for (int16_t base : kOddBases) {
    check(base);
  }
}

void CheckFormatters(uint32_t value, int16_t raw_width, std::string_view tail) {
  const int32_t bits = static_cast<int32_t>(value);
  for (int base = 2; base <= 36; ++base) {
    const std::string where = " of " + Hex(value) + " in base " + std::to_string(base);
    CountedString text = Cluttered();
    FormatUnsigned(bits, text, static_cast<int16_t>(base));
    FUZZ_CHECK(View(text) == RefFormatUnsigned(value, static_cast<unsigned>(base)),
               "FormatUnsigned" + where + " = \"" + Printable(text) + "\"");
    FUZZ_CHECK(static_cast<uint32_t>(ParseInBase(text, static_cast<int16_t>(base))) == value,
               "ParseInBase(FormatUnsigned" + where + ")");

    // Blanks in front and anything that is no digit of the base behind it
    // do not change what is read.
    if (tail.empty() || RefDigit(static_cast<uint8_t>(tail[0])) >= static_cast<unsigned>(base)) {
      const std::string framed = " \t\r\n" + std::string(View(text)) + std::string(tail);
      FUZZ_CHECK(
          static_cast<uint32_t>(ParseInBase(TextOf(framed), static_cast<int16_t>(base))) == value,
          "ParseInBase(\"" + Printable(framed) + "\")" + where);
    }

    // Fixed widths from below zero to past the natural width (the widths
    // near the text's capacity are tried below, in one base per input: each
    // digit is inserted at the front, so they cost 255 moves a digit).
    for (int width : {-1, 0, 1, 2, 7, 8, 11, 32, 33}) {
      text = Cluttered();
      FormatFixedWidth(bits, text, static_cast<int16_t>(base), static_cast<int16_t>(width));
      const std::string want = RefFormatFixedWidth(value, base, width);
      FUZZ_CHECK(View(text) == want, "FormatFixedWidth" + where + " width " +
                                         std::to_string(width) + " = \"" + Printable(text) + "\"");
      if (width > 0 && width <= 32) {
        // Reading the digits back gives the value modulo base^width.
        uint64_t modulus = 1;
        for (int i = 0; i < width && modulus <= kModulus; ++i) {
          modulus *= static_cast<unsigned>(base);
        }
        const uint32_t reduced =
            modulus > kModulus ? value : static_cast<uint32_t>(value % modulus);
        FUZZ_CHECK(
            static_cast<uint32_t>(ParseInBase(text, static_cast<int16_t>(base))) == reduced,
            "ParseInBase(FormatFixedWidth" + where + " width " + std::to_string(width) + ")");
      }
    }
  }

  // Widths at and past the text's capacity, and the fuzz-chosen width, in a
  // fuzz-chosen base. Past 255 + 32 digits the kept ones are all zeros, so
  // the reference needs no more than 300.
  const int base = 2 + static_cast<int>(value % 35);
  CountedString text;
  constexpr std::array<int, 4> kCapacityWidths = {254, 255, 256, 300};
  for (int width : {kCapacityWidths[(value >> 8) % 4], static_cast<int>(raw_width)}) {
    text = Cluttered();
    FormatFixedWidth(bits, text, static_cast<int16_t>(base), static_cast<int16_t>(width));
    FUZZ_CHECK(View(text) == RefFormatFixedWidth(value, base, width > 300 ? 300 : width),
               "FormatFixedWidth of " + Hex(value) + " in base " + std::to_string(base) +
                   " width " + std::to_string(width));
  }

  // Invalid bases leave an empty text, whatever it held.
  for (int16_t base_code :
       {int16_t{-10}, int16_t{0}, int16_t{1}, int16_t{37}, int16_t{256 + 16}, raw_width}) {
    if (base_code >= 2 && base_code <= 36) {
      continue;
    }
    text = Cluttered();
    FormatUnsigned(bits, text, base_code);
    FUZZ_CHECK(text.length == 0, "FormatUnsigned in base " + std::to_string(base_code));
    text = Cluttered();
    FormatFixedWidth(bits, text, base_code, 8);
    FUZZ_CHECK(text.length == 0, "FormatFixedWidth in base " + std::to_string(base_code));
  }

  text = Cluttered();
  FormatSigned(bits, text);
  FUZZ_CHECK(View(text) == std::to_string(bits),
             "FormatSigned(" + std::to_string(bits) + ") = \"" + Printable(text) + "\"");
  FUZZ_CHECK(ParseSignedDecimal(text) == bits,
             "ParseSignedDecimal(FormatSigned(" + std::to_string(bits) + "))");
  // The unsigned decimal form read as signed wraps onto the same 32 bits.
  FormatUnsigned(bits, text, 10);
  FUZZ_CHECK(ParseSignedDecimal(text) == bits,
             "ParseSignedDecimal(\"" + Printable(text) + "\") wraps to " + std::to_string(bits));
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvik::fuzz::FuzzInput input(data, size);
  const uint32_t value = input.Long();
  // Widths far past the text's capacity each cost 255 moves a digit: keep
  // them below 320 except for the two extremes themselves.
  auto width = static_cast<int16_t>(input.Word());
  if (width != INT16_MAX && width != INT16_MIN) {
    width = static_cast<int16_t>(width % 320);
  }
  const std::string text = input.Bytes(255);
  zorvik::fuzz::CheckParsers(text);
  zorvik::fuzz::CheckFormatters(value, width, text);
  return 0;
}
