// Plain reference versions of what the libraries compute, for the unit tests
// and the fuzz targets alike: written from what the program must do, from
// code ranges and 64-bit arithmetic, sharing no code and no table with it.
//
// - RefUpper, RefLower: ASCII case folding; every other byte unchanged.
// - RefKey7: the key of the 7-bit case-blind comparison: bit 7 cleared and
//   'a'..'z' folded to upper case in the low byte, the character's class in
//   the high byte ('0' control, '1' space and punctuation, '2' digit, '4'
//   letter), so characters order by class first and by code second.
// - RefWhiteSpace, RefDigit: the parsers' blanks (tab to carriage return and
//   space) and digit values (0-9, then letters in either case as 10-35; 99
//   for any other byte).
// - RefParseInBase, RefParseSignedDecimal: the parsers over the bytes of a
//   text, accumulated in 64 bits and reduced modulo 2^32 at each step.
// - RefDigits, RefFormatUnsigned: digits of a value as text.
#ifndef ZORVIK_TESTS_SUPPORT_ORACLES_H_
#define ZORVIK_TESTS_SUPPORT_ORACLES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik::oracle {

inline int RefUpper(int c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }
inline int RefLower(int c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

inline int RefKey7(int c) {
  const int u = RefUpper(c & 0x7F);
  int cls = '1';
  if (u < 32 || u == 127) {
    cls = '0';
  } else if (u >= '0' && u <= '9') {
    cls = '2';
  } else if (u >= 'A' && u <= 'Z') {
    cls = '4';
  }
  return cls * 256 + u;
}

inline bool RefWhiteSpace(uint8_t c) { return (c >= 9 && c <= 13) || c == ' '; }

// The digit value of c in bases up to 36, or 99 when c is no digit at all.
inline unsigned RefDigit(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10u;
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10u;
  }
  return 99;
}

inline constexpr uint64_t kModulus = uint64_t{1} << 32;

// White space, then digits of the base; 0 for a base outside 2 to 36.
inline uint32_t RefParseInBase(std::string_view text, int base) {
  if (base < 2 || base > 36) {
    return 0;
  }
  size_t i = 0;
  while (i < text.size() && RefWhiteSpace(static_cast<uint8_t>(text[i]))) {
    ++i;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = RefDigit(static_cast<uint8_t>(text[i]));
    if (digit >= static_cast<unsigned>(base)) {
      break;
    }
    value = (value * static_cast<unsigned>(base) + digit) % kModulus;
  }
  return static_cast<uint32_t>(value);
}

// White space, at most one sign directly followed by the digits, then
// decimal digits.
inline int32_t RefParseSignedDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && RefWhiteSpace(static_cast<uint8_t>(text[i]))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = RefDigit(static_cast<uint8_t>(text[i]));
    if (digit >= 10) {
      break;
    }
    value = (value * 10 + digit) % kModulus;
  }
  if (negative) {
    value = (kModulus - value) % kModulus;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The `width` lowest-order digits of value, most significant first (width >= 0).
inline std::string RefDigits(uint32_t value, unsigned base, int width) {
  std::string out(static_cast<size_t>(width), '0');
  uint64_t v = value;
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % base];
    v /= base;
  }
  return out;
}

inline std::string RefFormatUnsigned(uint32_t value, unsigned base) {
  int width = 1;
  for (uint64_t p = base; p <= value; p *= base) {
    ++width;
  }
  return RefDigits(value, base, width);
}

}  // namespace zorvik::oracle

#endif  // ZORVIK_TESTS_SUPPORT_ORACLES_H_
