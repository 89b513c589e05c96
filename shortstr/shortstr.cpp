#include "shortstr/shortstr.h"

#include <cstddef>
#include <cstdint>

#include "charclass/charclass.h"
#include "shortstr/counted_string.h"

namespace zorvik {
namespace {

// Position 0 stands for position 1 in DeleteChars, CharAt and CopyChars.
constexpr uint8_t FirstIfZero(uint8_t position) { return position == 0 ? 1 : position; }

constexpr uint8_t FoldUpper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

constexpr uint8_t FoldLower(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// Tab, line feed, vertical tab, form feed and space: what the trims remove and
// what is skipped in front of a word.
constexpr bool IsNarrowBlank(uint8_t c) { return (c >= 9 && c <= 12) || c == ' '; }

// The narrow blanks and carriage return: what RemoveWhiteSpace removes and what
// ends a word.
constexpr bool IsWideBlank(uint8_t c) { return (c >= 9 && c <= 13) || c == ' '; }

constexpr std::size_t Smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

// The frame the three comparison families share: prepare each character of
// the compared parts, stop at the first pair that differs and let the family
// turn it into the result; with no difference, the longer part sorts after.
template <typename Prepare, typename Difference>
int16_t CompareFrame(const CountedString& a, const CountedString& b, uint8_t maxChars,
                     Prepare prepare, Difference difference) {
  const std::size_t length_a = Smaller(a.length, maxChars);
  const std::size_t length_b = Smaller(b.length, maxChars);
  const std::size_t common = Smaller(length_a, length_b);
  for (std::size_t i = 0; i < common; ++i) {
    const uint8_t x = prepare(a.chars[i]);
    const uint8_t y = prepare(b.chars[i]);
    if (x != y) {
      return difference(x, y);
    }
  }
  return static_cast<int16_t>(static_cast<int>(length_a) - static_cast<int>(length_b));
}

// Moves the characters from index `from` to the end of s to the front.
void DropFront(CountedString& s, std::size_t from) {
  const std::size_t length = s.length;
  for (std::size_t i = from; i < length; ++i) {
    s.chars[i - from] = s.chars[i];
  }
  s.length = static_cast<uint8_t>(length - from);
}

}  // namespace

// --- Basics ---------------------------------------------------------------

uint8_t StrLength(const CountedString& s) { return s.length; }

void DeleteChars(CountedString& s, uint8_t position, uint8_t count) {
  const std::size_t first = FirstIfZero(position);
  const std::size_t length = s.length;
  if (count == 0 || first > length) {
    return;
  }
  // Wider than uint8_t: first + count - 1 can reach 509.
  if (first + count - 1 >= length) {
    s.length = static_cast<uint8_t>(first - 1);
    return;
  }
  for (std::size_t i = first - 1 + count; i < length; ++i) {
    s.chars[i - count] = s.chars[i];
  }
  s.length = static_cast<uint8_t>(length - count);
}

uint8_t CharPosition(const CountedString& s, uint8_t c) {
  for (std::size_t i = 0; i < s.length; ++i) {
    if (s.chars[i] == c) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  return 0;
}

uint8_t CharAt(const CountedString& s, uint8_t position) {
  const uint8_t at = FirstIfZero(position);
  return at > s.length ? 0 : s.chars[at - 1];
}

void SetCharAt(CountedString& s, uint8_t c, uint8_t position) {
  if (position == 0 || position > s.length) {
    return;
  }
  s.chars[position - 1] = c;
}

void AppendChar(CountedString& s, uint8_t c) {
  if (s.length == kMaxStringLength) {
    return;
  }
  s.chars[s.length] = c;
  ++s.length;
}

uint8_t TakeFirstChar(CountedString& s) {
  if (s.length == 0) {
    return 0;
  }
  const uint8_t first = s.chars[0];
  DropFront(s, 1);
  return first;
}

// --- Searches -------------------------------------------------------------

uint8_t LastCharPosition(const CountedString& s, uint8_t c) {
  for (std::size_t position = s.length; position > 0; --position) {
    if (s.chars[position - 1] == c) {
      return static_cast<uint8_t>(position);
    }
  }
  return 0;
}

uint8_t CharPositionNoCase(const CountedString& s, uint8_t c) {
  const uint8_t folded = FoldUpper(c);
  for (std::size_t i = 0; i < s.length; ++i) {
    if (FoldUpper(s.chars[i]) == folded) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  return 0;
}

uint8_t LastSubstringPosition(const CountedString& text, const CountedString& pattern) {
  const std::size_t text_length = text.length;
  const std::size_t pattern_length = pattern.length;
  if (pattern_length == 0 || text_length == 0 || pattern_length > text_length) {
    return 0;
  }
  for (std::size_t start = text_length - pattern_length + 1; start > 0; --start) {
    std::size_t matched = 0;
    while (matched < pattern_length && text.chars[start - 1 + matched] == pattern.chars[matched]) {
      ++matched;
    }
    if (matched == pattern_length) {
      return static_cast<uint8_t>(start);
    }
  }
  return 0;
}

// --- Comparisons ----------------------------------------------------------

int16_t CompareStrings(const CountedString& a, const CountedString& b) {
  return CompareStringsN(a, b, kMaxStringLength);
}

int16_t CompareStringsN(const CountedString& a, const CountedString& b, uint8_t maxChars) {
  return CompareFrame(
      a, b, maxChars, [](uint8_t c) { return c; },
      [](uint8_t x, uint8_t y) { return static_cast<int16_t>(x < y ? -1 : 1); });
}

int16_t CompareStringsNoCase(const CountedString& a, const CountedString& b) {
  return CompareStringsNoCaseN(a, b, kMaxStringLength);
}

int16_t CompareStringsNoCaseN(const CountedString& a, const CountedString& b, uint8_t maxChars) {
  return CompareFrame(a, b, maxChars, FoldUpper,
                      [](uint8_t x, uint8_t y) { return static_cast<int16_t>(x - y); });
}

int16_t CompareStringsNoCase7(const CountedString& a, const CountedString& b) {
  return CompareStringsNoCase7N(a, b, kMaxStringLength);
}

int16_t CompareStringsNoCase7N(const CountedString& a, const CountedString& b, uint8_t maxChars) {
  return CompareFrame(
      a, b, maxChars, [](uint8_t c) { return FoldUpper(static_cast<uint8_t>(c & 0x7F)); },
      CompareCharsNoCase);
}

// --- Case and blanks ------------------------------------------------------

void UpperCaseStr(CountedString& s) {
  for (std::size_t i = 0; i < s.length; ++i) {
    s.chars[i] = FoldUpper(s.chars[i]);
  }
}

void LowerCaseStr(CountedString& s) {
  for (std::size_t i = 0; i < s.length; ++i) {
    s.chars[i] = FoldLower(s.chars[i]);
  }
}

void TrimLeft(CountedString& s) {
  std::size_t first = 0;
  while (first < s.length && IsNarrowBlank(s.chars[first])) {
    ++first;
  }
  DropFront(s, first);
}

void TrimRight(CountedString& s) {
  while (s.length > 0 && IsNarrowBlank(s.chars[s.length - 1])) {
    --s.length;
  }
}

void RemoveWhiteSpace(CountedString& s) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.length; ++i) {
    if (!IsWideBlank(s.chars[i])) {
      s.chars[kept] = s.chars[i];
      ++kept;
    }
  }
  s.length = static_cast<uint8_t>(kept);
}

void TakeFirstWord(CountedString& word, CountedString& s) {
  const std::size_t length = s.length;
  std::size_t start = 0;
  while (start < length && IsNarrowBlank(s.chars[start])) {
    ++start;
  }
  // The first character after the skipped blanks always belongs to the word,
  // even a carriage return; the word then runs to the next wide blank.
  std::size_t end = start;
  if (end < length) {
    do {
      word.chars[end - start] = s.chars[end];
      ++end;
    } while (end < length && !IsWideBlank(s.chars[end]));
  }
  // One string passed as both word and s: it becomes its own first word.
  // Copying forward above read each character before writing over it.
  if (&word == &s) {
    s.length = static_cast<uint8_t>(end - start);
    return;
  }
  word.length = static_cast<uint8_t>(end - start);
  DropFront(s, end);
}

// --- Padding, copying, conversion -----------------------------------------

void PadLeft(CountedString& s, uint8_t fill, uint8_t width) {
  const std::size_t length = s.length;
  if (length >= width) {
    return;
  }
  const std::size_t shift = width - length;
  // From the last character backwards, so none is overwritten before it moved.
  for (std::size_t i = length; i > 0; --i) {
    s.chars[i - 1 + shift] = s.chars[i - 1];
  }
  for (std::size_t i = 0; i < shift; ++i) {
    s.chars[i] = fill;
  }
  s.length = width;
}

void PadRight(CountedString& s, uint8_t fill, uint8_t width) {
  for (std::size_t i = s.length; i < width; ++i) {
    s.chars[i] = fill;
  }
  if (s.length < width) {
    s.length = width;
  }
}

void AppendChars(CountedString& dest, const CountedString& src, uint8_t maxChars) {
  // Both lengths are read before dest changes. When dest is src, the copied
  // characters come from its beginning, in front of the old end, and at most
  // the old length of them is copied, so none is read after being written.
  const std::size_t old_length = dest.length;
  const std::size_t wanted = Smaller(src.length, maxChars);
  const std::size_t copied = Smaller(wanted, kMaxStringLength - old_length);
  for (std::size_t i = 0; i < copied; ++i) {
    dest.chars[old_length + i] = src.chars[i];
  }
  dest.length = static_cast<uint8_t>(old_length + copied);
}

void CopyChars(CountedString& dest, const CountedString& src, uint8_t position, uint8_t count) {
  const std::size_t first = FirstIfZero(position);
  const std::size_t available = src.length >= first ? src.length - first + 1 : 0;
  const std::size_t copied = Smaller(count, available);
  // Forward copy: when dest is src every character is read at or behind the
  // place it is written to.
  for (std::size_t i = 0; i < copied; ++i) {
    dest.chars[i] = src.chars[first - 1 + i];
  }
  dest.length = static_cast<uint8_t>(copied);
}

void StrFromZeroTerminated(CountedString& dest, const char* text) {
  std::size_t length = 0;
  if (text != nullptr) {
    while (length < kMaxStringLength && text[length] != '\0') {
      dest.chars[length] = static_cast<uint8_t>(text[length]);
      ++length;
    }
  }
  dest.length = static_cast<uint8_t>(length);
}

void ReverseStr(CountedString& s) {
  const std::size_t length = s.length;
  for (std::size_t i = 0; i < length / 2; ++i) {
    const uint8_t front = s.chars[i];
    s.chars[i] = s.chars[length - 1 - i];
    s.chars[length - 1 - i] = front;
  }
}

}  // namespace zorvik
