// Plain reference versions of the radix parsers and formatters for the fuzz
// targets: 64-bit arithmetic reduced modulo 2^32 at each step, std::string
// results, written from what the program must do and sharing no code with it.
#ifndef ZORVIK_FUZZ_REFERENCE_H_
#define ZORVIK_FUZZ_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik::fuzz {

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

}  // namespace zorvik::fuzz

#endif  // ZORVIK_FUZZ_REFERENCE_H_
