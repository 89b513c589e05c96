// Internal to the radix module, exposed only for its own tests: the digit
// alphabet, the bit-serial division the formatters use, and the character
// reader and digit decoding the parsers use. Nothing outside radix/ calls these.
#ifndef ZORVIK_RADIX_RADIX_INTERNAL_H_
#define ZORVIK_RADIX_RADIX_INTERNAL_H_

#include <cstdint>

#include "shortstr/counted_string.h"

namespace zorvik::radix_internal {

// The character of a digit value from 0 to 35: '0'-'9', then 'A'-'Z'. Other
// values give characters outside the alphabet; callers pass only remainders of
// a division by a base from 2 to 36.
uint8_t DigitChar(int16_t digit);

// Restoring long division, one quotient bit per step, with no general 32-bit
// division: quotient = dividend / divisor (rounded down), remainder =
// dividend % divisor. Exact for every divisor from 1 to 32768; a divisor of 0
// or above 32768 is outside the contract (the partial remainder would need a
// 17th bit), and then the results mean nothing but the call is still defined.
void DivideByBase(uint32_t dividend, uint16_t divisor, uint32_t& quotient, uint16_t& remainder);

// A left-to-right reader over one parser call's own copy of its text (the
// parser's by-value argument). cursor counts the characters consumed and never
// passes the length; current is the character NextChar last yielded.
struct CharReader {
  const CountedString& copy;
  uint8_t cursor = 0;
  uint8_t current = 0;
};

// The next character of the text, which also becomes reader.current; NUL once
// the text is exhausted, on this and every further call.
uint8_t NextChar(CharReader& reader);

// True when c is a digit of the base: '0'-'9' for 0 to 9 and letters in either
// case for 10 to 35, accepted when below the base. digit is set only when c is
// alphanumeric and is meaningful only when the result is true.
bool DigitValue(uint8_t c, int16_t base, int16_t& digit);

}  // namespace zorvik::radix_internal

#endif  // ZORVIK_RADIX_RADIX_INTERNAL_H_
