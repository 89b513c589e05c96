// Character classes: two constant 256-entry class tables and the predicates
// over them.
//
// Each table entry is a class character: ' ' (20h) or '0' to '4' (30h to 34h).
// Their byte order matters: ' ' lies below '0', so "class above '0'" takes in
// every higher class and rejects the ' ' class.
//
// CharClassTable, the general table: '0' control (0-31, 127), '1' space and
// punctuation, '2' decimal digit, '3' lower-case letter, '4' upper-case letter,
// ' ' for every code from 128 to 255.
//
// NumberClassTable, the table for number text: '0' white space (9-13, 32),
// '1' other printable character, '2' octal digit, '3' the other hexadecimal
// digits (8, 9, A-F, a-f), ' ' no class (other controls, 127-255). Only the
// white-space class is tested by any operation.
//
// Each predicate is one table lookup indexed by the whole byte and one
// comparison; no range tests.
#ifndef ZORVIK_CHARCLASS_CHARCLASS_H_
#define ZORVIK_CHARCLASS_CHARCLASS_H_

#include <array>
#include <cstdint>

namespace zorvik {

extern const std::array<uint8_t, 256> CharClassTable;
extern const std::array<uint8_t, 256> NumberClassTable;

// '0' to '9' only.
bool IsDigit(uint8_t c);

// '0'-'9', 'A'-'Z', 'a'-'z' (62 codes).
bool IsAlphaNumeric(uint8_t c);

// 32 to 126 (95 codes).
bool IsPrintable(uint8_t c);

// Tab, line feed, vertical tab, form feed, carriage return and space.
bool IsWhiteSpace(uint8_t c);

// The comparison key of a minus that of b. A key is the character with bit 7
// cleared and 'a'..'z' folded to upper case, in the low byte, under its
// CharClassTable class in the high byte; so characters order by class first
// (control, space and punctuation, digits, letters) and by code second.
// 0 means the two match without regard to case and bit 7. |result| <= 1114.
int16_t CompareCharsNoCase(uint8_t a, uint8_t b);

}  // namespace zorvik

#endif  // ZORVIK_CHARCLASS_CHARCLASS_H_
