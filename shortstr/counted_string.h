// CountedString: the program's one text type.
//
// A length from 0 to 255 followed by that many 8-bit characters, held in a
// fixed 255-byte array: no heap, and copying one is a plain copy. Only the
// first `length` characters belong to the value; the bytes behind them are
// never part of a result. Positions into a string are 1-based; chars[0] holds
// position 1.
//
// This header also carries the plain operations the rest of the program
// builds on: set empty, copy (assignment), concatenate, insert at the front,
// and a way to write a literal. None of them lets a string grow past 255
// characters. Appending one character and deleting are AppendChar and
// DeleteChars of shortstr/shortstr.h.
#ifndef ZORVIK_SHORTSTR_COUNTED_STRING_H_
#define ZORVIK_SHORTSTR_COUNTED_STRING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {

inline constexpr uint8_t kMaxStringLength = 255;

struct CountedString {
  uint8_t length = 0;
  std::array<uint8_t, kMaxStringLength> chars{};
};

// A string holding the characters of a literal, cut at 255.
template <std::size_t N>
constexpr CountedString Literal(const char (&text)[N]) {
  CountedString s;
  for (std::size_t i = 0; i + 1 < N && i < kMaxStringLength; ++i) {
    s.chars[i] = static_cast<uint8_t>(text[i]);
    s.length = static_cast<uint8_t>(i + 1);
  }
  return s;
}

// A string holding the bytes of `text`, cut at 255.
constexpr CountedString FromView(std::string_view text) {
  CountedString s;
  for (std::size_t i = 0; i < text.size() && i < kMaxStringLength; ++i) {
    s.chars[i] = static_cast<uint8_t>(text[i]);
    s.length = static_cast<uint8_t>(i + 1);
  }
  return s;
}

// The value's characters, for comparisons and printing in tests.
inline std::string_view View(const CountedString& s) {
  return {reinterpret_cast<const char*>(s.chars.data()), s.length};
}

// Two strings are equal when their lengths and their characters are; the
// storage behind the length does not count.
inline bool operator==(const CountedString& a, const CountedString& b) {
  return View(a) == View(b);
}

// s becomes empty.
constexpr void SetEmpty(CountedString& s) { s.length = 0; }

// dest is followed by src; the characters that would carry dest past 255 are
// dropped. dest and src may be the same string.
void Concatenate(CountedString& dest, const CountedString& src);

// c goes in front of the string; when it already holds 255 characters the last
// one is dropped.
void InsertFront(CountedString& s, uint8_t c);

}  // namespace zorvik

#endif  // ZORVIK_SHORTSTR_COUNTED_STRING_H_
