// Helpers for the counted-string tests.
#ifndef ZORVIK_SHORTSTR_TEST_UTIL_H_
#define ZORVIK_SHORTSTR_TEST_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "shortstr/counted_string.h"

namespace zorvik::strtest {

// A string holding text (cut at 255) whose unused storage is filled with '#',
// so that an operation which reads or keeps the bytes behind the length shows
// up in its result.
inline CountedString Make(const std::string& text) {
  CountedString s;
  s.chars.fill('#');
  const std::size_t length = text.size() < kMaxStringLength ? text.size() : kMaxStringLength;
  for (std::size_t i = 0; i < length; ++i) {
    s.chars[i] = static_cast<uint8_t>(text[i]);
  }
  s.length = static_cast<uint8_t>(length);
  return s;
}

// "ABC...ZABC..." of n characters: a long text in which a shifted or
// repeated piece is easy to tell from the right one.
inline std::string Numbered(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char>('A' + i % 26));
  }
  return text;
}

inline std::string Str(const CountedString& s) { return std::string(View(s)); }

}  // namespace zorvik::strtest

#endif  // ZORVIK_SHORTSTR_TEST_UTIL_H_
