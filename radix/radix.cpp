#include "radix/radix.h"

#include <cstdint>

#include "charclass/charclass.h"
#include "radix/radix_internal.h"
#include "shortstr/counted_string.h"

namespace zorvik {

namespace radix_internal {

uint8_t DigitChar(int16_t digit) {
  if (digit <= 9) {
    return static_cast<uint8_t>(48 + digit);
  }
  return static_cast<uint8_t>(55 + digit);
}

void DivideByBase(uint32_t dividend, uint16_t divisor, uint32_t& quotient, uint16_t& remainder) {
  // r and w live in one 64-bit register, r in bits 32 to 47 above w, so that
  // one shift moves bit 31 of w into r and doubles both. The partial
  // remainder r stays below the divisor, so r * 2 + 1 never needs a 17th bit.
  // The restoring step is written as a conditional select, not a branch: the
  // data decides which way it goes, and separate r and w with a branch ran
  // about three times slower.
  const uint64_t d = static_cast<uint64_t>(divisor) << 32;
  uint64_t rw = dividend;  // r = 0, w = dividend
  for (int step = 0; step < 32; ++step) {
    rw <<= 1;
    // r >= divisor exactly when rw >= d, since d has no bits below 32; the
    // subtraction takes the divisor off r and the + 1 sets the quotient bit.
    const uint64_t restored = rw - d + 1u;
    rw = rw >= d ? restored : rw;
  }
  quotient = static_cast<uint32_t>(rw);
  remainder = static_cast<uint16_t>(rw >> 32);
}

uint8_t NextChar(CharReader& reader) {
  if (reader.cursor == reader.copy.length) {
    reader.current = 0;
  } else {
    reader.current = reader.copy.chars[reader.cursor];
    ++reader.cursor;
  }
  return reader.current;
}

bool DigitValue(uint8_t c, int16_t base, int16_t& digit) {
  if (!IsAlphaNumeric(c)) {
    return false;
  }
  if (c <= '9') {
    digit = static_cast<int16_t>(c - 48);
  } else {
    const uint8_t upper = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c;
    digit = static_cast<int16_t>(upper - 55);
  }
  return digit < base;
}

}  // namespace radix_internal

namespace {

using radix_internal::CharReader;
using radix_internal::DigitChar;
using radix_internal::DigitValue;
using radix_internal::DivideByBase;
using radix_internal::NextChar;

bool IsValidBase(int16_t base) { return base >= 2 && base <= 36; }

// Consumes the leading white space; the first other character (NUL at the
// end of the text) is left as the reader's current character.
void SkipWhiteSpace(CharReader& reader) {
  while (IsWhiteSpace(NextChar(reader))) {
  }
}

// Takes the lowest digit off value and puts its character in front of text.
void ShiftDigitIn(uint32_t& value, CountedString& text, int16_t base) {
  uint32_t quotient = 0;
  uint16_t remainder = 0;
  DivideByBase(value, static_cast<uint16_t>(base), quotient, remainder);
  value = quotient;
  InsertFront(text, DigitChar(static_cast<int16_t>(remainder)));
}

}  // namespace

void FormatUnsigned(int32_t value, CountedString& text, int16_t base) {
  SetEmpty(text);
  if (!IsValidBase(base)) {
    return;
  }
  auto rest = static_cast<uint32_t>(value);
  do {
    ShiftDigitIn(rest, text, base);
  } while (rest != 0);
}

void FormatFixedWidth(int32_t value, CountedString& text, int16_t base, int16_t width) {
  SetEmpty(text);
  if (!IsValidBase(base)) {
    return;
  }
  // Goes on after the value reaches 0, which writes the leading zeros.
  auto rest = static_cast<uint32_t>(value);
  for (; width > 0; --width) {
    ShiftDigitIn(rest, text, base);
  }
}

void FormatSigned(int32_t value, CountedString& text) {
  if (value < 0) {
    // 0 - 80000000h is 80000000h again, which reads as 2147483648 unsigned.
    FormatUnsigned(static_cast<int32_t>(0u - static_cast<uint32_t>(value)), text, 10);
    InsertFront(text, '-');
  } else {
    FormatUnsigned(value, text, 10);
  }
}

int32_t ParseSignedDecimal(CountedString text) {
  CharReader reader{text};
  uint32_t accumulator = 0;
  bool positive = true;
  SkipWhiteSpace(reader);
  if (reader.current == '+' || reader.current == '-') {
    positive = reader.current == '+';
    NextChar(reader);
  }
  // The magnitude is built negative and negated at the end when there was no
  // minus, so -2147483648 comes out without a special case; every step wraps
  // modulo 2^32 in unsigned arithmetic.
  while (IsDigit(reader.current)) {
    accumulator = accumulator * 10u - (reader.current - 48u);
    NextChar(reader);
  }
  if (positive) {
    accumulator = 0u - accumulator;
  }
  return static_cast<int32_t>(accumulator);
}

int32_t ParseInBase(CountedString text, int16_t base) {
  CharReader reader{text};
  if (!IsValidBase(base)) {
    return 0;
  }
  uint32_t accumulator = 0;
  SkipWhiteSpace(reader);
  int16_t digit = 0;
  while (DigitValue(reader.current, base, digit)) {
    accumulator = accumulator * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    NextChar(reader);
  }
  return static_cast<int32_t>(accumulator);
}

}  // namespace zorvik
