// The digits of numbers for texts made without the heap: a byte as two
// hexadecimal digits in either case, and an unsigned number in decimal,
// both written by std::to_chars. Header only; constexpr-free, no heap.
#ifndef ZORVIK_TEXT_DIGITS_H_
#define ZORVIK_TEXT_DIGITS_H_

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {

enum class HexLetters : uint8_t { Upper, Lower };

// A byte's two hexadecimal digits, the first 0 for values below 10h.
struct HexByte {
  std::array<char, 2> digits{};

  explicit HexByte(uint8_t value, HexLetters letters = HexLetters::Upper) {
    digits = {'0', '0'};
    char* const start = value < 16 ? digits.data() + 1 : digits.data();
    std::to_chars(start, digits.data() + digits.size(), value, 16);
    if (letters == HexLetters::Upper) {
      for (char& c : digits) {
        c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
  }

  std::string_view View() const { return {digits.data(), digits.size()}; }
};

// An unsigned number's decimal digits, without leading zeros ("0" for 0).
struct DecimalNumber {
  std::array<char, 20> digits{};  // the most an uint64_t takes
  std::size_t length = 0;

  explicit DecimalNumber(uint64_t value) {
    length = static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
  }

  std::string_view View() const { return {digits.data(), length}; }
};

}  // namespace zorvik

#endif  // ZORVIK_TEXT_DIGITS_H_
