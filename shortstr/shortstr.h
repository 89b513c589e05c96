// The counted-string library: small operations on CountedString values.
//
// Conventions for every operation here:
// - A string that an operation changes is passed by reference and changed in
//   place; a string it only reads is taken by const reference. No operation
//   allocates or keeps state between calls.
// - Positions are 1-based uint8_t; a search result of 0 means "not found".
//   Counts and widths are uint8_t (0 to 255).
// - No string grows past 255 characters; no operation fails. A position or
//   count outside the string makes the operation do nothing, do what the
//   string allows, or return 0 (a position) or NUL (a character).
// - Position 0 counts as 1 for DeleteChars, CharAt and CopyChars; SetCharAt
//   treats it as outside the string.
// - Characters are bytes compared unsigned; NUL is an ordinary character.
// - Every operation makes at most one pass over the characters (the
//   substring search compares the pattern at each start), works in place and
//   needs no second string; the bytes behind a string's length are never read
//   into a result.
#ifndef ZORVIK_SHORTSTR_SHORTSTR_H_
#define ZORVIK_SHORTSTR_SHORTSTR_H_

#include <cstdint>

#include "shortstr/counted_string.h"

namespace zorvik {

// --- Basics ---------------------------------------------------------------

// The length of s, 0 to 255.
uint8_t StrLength(const CountedString& s);

// Removes up to count characters starting at position (0 counts as 1).
// Nothing happens when count is 0 or position lies past the end; when the
// range reaches the end, s is cut to its first position - 1 characters.
void DeleteChars(CountedString& s, uint8_t position, uint8_t count);

// Position of the first character of s equal to c (exact byte), or 0.
uint8_t CharPosition(const CountedString& s, uint8_t c);

// The character at position (0 counts as 1); NUL past the end.
uint8_t CharAt(const CountedString& s, uint8_t position);

// Stores c at position; position 0 or past the end changes nothing.
void SetCharAt(CountedString& s, uint8_t c, uint8_t position);

// Appends c unless s already holds 255 characters.
void AppendChar(CountedString& s, uint8_t c);

// Removes and returns the first character; NUL when s is empty.
uint8_t TakeFirstChar(CountedString& s);

// --- Searches -------------------------------------------------------------

// Position of the last character of s equal to c, or 0.
uint8_t LastCharPosition(const CountedString& s, uint8_t c);

// Position of the first character of s equal to c once both have 'a'..'z'
// folded to upper case (bit 7 is kept: codes above 127 match only
// themselves), or 0.
uint8_t CharPositionNoCase(const CountedString& s, uint8_t c);

// Start of the last occurrence of pattern in text (occurrences may overlap);
// 0 when pattern or text is empty, pattern is longer than text, or there is
// no occurrence.
uint8_t LastSubstringPosition(const CountedString& text, const CountedString& pattern);

// --- Comparisons ----------------------------------------------------------
// Each looks at no more than maxChars leading characters of each string
// (255 for the forms without N). Negative: a sorts before b; 0: equal;
// positive: after. When one compared part is a prefix of the other, the
// result is the difference of the compared lengths (-255 to 255).

// Exact byte comparison; a differing character gives -1 or +1.
int16_t CompareStrings(const CountedString& a, const CountedString& b);
int16_t CompareStringsN(const CountedString& a, const CountedString& b, uint8_t maxChars);

// 'a'..'z' folded to upper case; a differing character gives x - y.
int16_t CompareStringsNoCase(const CountedString& a, const CountedString& b);
int16_t CompareStringsNoCaseN(const CountedString& a, const CountedString& b, uint8_t maxChars);

// Bit 7 cleared, then folded; a differing character gives
// CompareCharsNoCase(x, y), which orders by class (control, space and
// punctuation, digits, letters) and then by code.
int16_t CompareStringsNoCase7(const CountedString& a, const CountedString& b);
int16_t CompareStringsNoCase7N(const CountedString& a, const CountedString& b, uint8_t maxChars);

// --- Case and blanks ------------------------------------------------------
// The narrow blank set is tab, line feed, vertical tab, form feed and space
// (9, 10, 11, 12, 32); the wide blank set adds carriage return (9 to 13, 32).

// 'a'..'z' become 'A'..'Z'; nothing else changes.
void UpperCaseStr(CountedString& s);

// 'A'..'Z' become 'a'..'z'; nothing else changes.
void LowerCaseStr(CountedString& s);

// Removes the leading characters of the narrow blank set.
void TrimLeft(CountedString& s);

// Removes the trailing characters of the narrow blank set.
void TrimRight(CountedString& s);

// Removes every character of the wide blank set; the others keep their order.
void RemoveWhiteSpace(CountedString& s);

// Skips the narrow blanks at the front of s; word becomes the run up to the
// next wide blank (or the end), and s becomes what follows the word,
// starting with the blank that ended it. Nothing left: both become empty.
// The first character after the skipped blanks always belongs to the word,
// so a carriage return there starts it. Passing one string as both word and
// s leaves that string holding its first word.
void TakeFirstWord(CountedString& word, CountedString& s);

// --- Padding, copying, conversion -----------------------------------------

// Puts fill characters in front of s until it is width long; a string of
// width or more characters is unchanged.
void PadLeft(CountedString& s, uint8_t fill, uint8_t width);

// Appends fill characters until s is width long; a string of width or more
// characters is unchanged.
void PadRight(CountedString& s, uint8_t fill, uint8_t width);

// Appends the first maxChars characters of src to dest, dropping those that
// would carry dest past 255. dest and src may be the same string.
void AppendChars(CountedString& dest, const CountedString& src, uint8_t maxChars);

// dest becomes the up to count characters of src from position on (0 counts
// as 1). dest and src may be the same string.
void CopyChars(CountedString& dest, const CountedString& src, uint8_t position, uint8_t count);

// dest becomes the bytes of text in front of its terminating NUL; a null
// text gives an empty dest. No more than the first 255 bytes are ever read:
// a text of up to 255 characters is taken whole, and a longer one (no NUL
// among its first 255 bytes) gives its first 255 characters.
void StrFromZeroTerminated(CountedString& dest, const char* text);

// Reverses the order of the characters of s.
void ReverseStr(CountedString& s);

}  // namespace zorvik

#endif  // ZORVIK_SHORTSTR_SHORTSTR_H_
