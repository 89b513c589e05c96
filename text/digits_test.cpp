// Tests of the digit writers: every byte in both cases, and decimal numbers
// at their edges, against the C library's formatting.
#include "text/digits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zorvik {
namespace {

TEST(Digits, EveryByteInHexadecimal) {
  for (int value = 0; value < 256; ++value) {
    char upper[3];
    char lower[3];
    std::snprintf(upper, sizeof upper, "%02X", value);
    std::snprintf(lower, sizeof lower, "%02x", value);
    EXPECT_EQ(HexByte(static_cast<uint8_t>(value)).View(), upper);
    EXPECT_EQ(HexByte(static_cast<uint8_t>(value), HexLetters::Lower).View(), lower);
  }
}

TEST(Digits, DecimalNumbers) {
  for (const uint64_t value : {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{4294967295u},
                               uint64_t{18446744073709551615u}}) {
    EXPECT_EQ(DecimalNumber(value).View(), std::to_string(value));
  }
}

}  // namespace
}  // namespace zorvik
