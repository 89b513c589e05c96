// Formats and parses a few numbers with the installed zorvik libraries and
// checks the results; prints what failed and exits 1, or exits 0.
#include <cstdio>
#include <cstring>

#include "charclass/charclass.h"
#include "radix/radix.h"
#include "shortstr/counted_string.h"
#include "shortstr/shortstr.h"

namespace {

// Both Check overloads add to this count and return, so one run reports each mismatch before main
// turns the total into the exit status.
int failures = 0;

// Lengths are compared first, so memcmp reads exactly that many bytes and a matching prefix alone
// does not pass.
void Check(const zorvik::CountedString& text, const char* expected, const char* what) {
  const std::size_t length = std::strlen(expected);
  if (text.length != length || std::memcmp(text.chars.data(), expected, length) != 0) {
    // The precision argument limits printing to text.length characters, so no terminating null is
    // needed.
    std::printf("FAILED %s: got '%.*s', wanted '%s'\n", what, text.length,
                reinterpret_cast<const char*>(text.chars.data()), expected);
    ++failures;
  }
}

void Check(long long got, long long expected, const char* what) {
  if (got != expected) {
    std::printf("FAILED %s: got %lld, wanted %lld\n", what, got, expected);
    ++failures;
  }
}

}  // namespace

int main() {
  using namespace zorvik;
  CountedString text;
  FormatFixedWidth(255, text, 16, 8);
  Check(text, "000000FF", "FormatFixedWidth(255, 16, 8)");
  // As a 32-bit unsigned value, -1 is 4294967295.
  FormatUnsigned(-1, text, 36);
  Check(text, "1Z141Z3", "FormatUnsigned(0xFFFFFFFF, 36)");
  FormatSigned(-2147483647 - 1, text);
  Check(text, "-2147483648", "FormatSigned(INT32_MIN)");
  FormatFixedWidth(5, text, 2, 32);
  Check(text, "00000000000000000000000000000101", "FormatFixedWidth(5, 2, 32)");

  // The cast makes the expected value -559038737; uncast it would widen to 3735928559.
  Check(ParseInBase(Literal("  DeadBeef!"), 16), static_cast<int32_t>(0xDEADBEEF),
        "ParseInBase(DeadBeef, 16)");
  // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1.
  Check(ParseInBase(Literal("4294967297"), 10), 1, "ParseInBase wraps");
  Check(ParseSignedDecimal(Literal("\t-42x")), -42, "ParseSignedDecimal(-42)");

  CountedString word = Literal("zorvik");
  UpperCaseStr(word);
  Check(word, "ZORVIK", "UpperCaseStr");
  // Positions count from 1: D is fourth.
  Check(CharPosition(Literal("BOHDSUX"), 'D'), 4, "CharPosition");
  Check(IsWhiteSpace('\r') && IsDigit('7') && !IsPrintable(127), 1, "character classes");

  if (failures != 0) {
    return 1;
  }
  std::printf("consumer: all checks passed\n");
  return 0;
}
