// Radix conversion: 32-bit values as text in any base from 2 to 36, and back.
//
// Values are 32 bits held in an int32_t. FormatUnsigned, FormatFixedWidth and
// ParseInBase read and write the bits as an unsigned number (0 to 4294967295);
// FormatSigned and ParseSignedDecimal as two's complement.
//
// Formatters: the text is set empty first, so nothing of what it held
// survives, and the digits are built from the right, each new one inserted
// at the front (an insertion into a full text drops its last character).
// Digits are '0'-'9' then upper-case 'A'-'Z'. A base outside 2 to 36
// (including the signed-decimal code -10) leaves the text empty.
//
// Parsers: they never fail. Each skips leading white space (IsWhiteSpace),
// reads as far as the text forms a number, and ignores what follows. No
// number gives 0; arithmetic keeps the low 32 bits, so large numbers wrap
// without notice. The caller's text is never changed.
#ifndef ZORVIK_RADIX_RADIX_H_
#define ZORVIK_RADIX_RADIX_H_

#include <cstdint>

#include "shortstr/counted_string.h"

namespace zorvik {

// The value in the base without leading zeros; 0 gives "0".
void FormatUnsigned(int32_t value, CountedString& text, int16_t base);

// Exactly width digits: the width lowest-order digits of the value, with
// leading zeros. Width 0 or less gives an empty text; a width above 255 gives
// the highest-order 255 of the digits asked for.
void FormatFixedWidth(int32_t value, CountedString& text, int16_t base, int16_t width);

// The value in decimal, "-" in front when negative (1 to 11 characters).
void FormatSigned(int32_t value, CountedString& text);

// White space, at most one '+' or '-', then decimal digits. A sign must be
// followed at once by a digit, else the result is 0.
int32_t ParseSignedDecimal(CountedString text);

// White space, then digits of the base; letters in either case stand for 10
// to 35. No sign is accepted. A base outside 2 to 36 gives 0.
int32_t ParseInBase(CountedString text, int16_t base);

}  // namespace zorvik

#endif  // ZORVIK_RADIX_RADIX_H_
