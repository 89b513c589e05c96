// The five bases of the dialogue, one row each: everything the program knows
// about a base in one place.
//
// A row holds the keys that choose the base at the two base questions, its
// BaseCode, the 12-character name written on the base line, the suffix
// written after a number, how a value is rendered in it (formatter, radix
// and, for the fixed-width bases, the number of digits) and the words that
// name it on the command line. The rows stand in the order of the key
// legend: binary, octal, hexadecimal, signed decimal, unsigned decimal.
//
// Base selection reads the keys and names, the conversion display the
// suffixes and renderings, the one-shot conversions the command-line words.
#ifndef ZORVIK_DIALOGUE_BASES_H_
#define ZORVIK_DIALOGUE_BASES_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "dialogue/dialogue.h"
#include "keyboard/keyboard.h"
#include "shortstr/counted_string.h"

namespace zorvik {

// Which radix formatter renders a value in a base.
enum class Formatter : uint8_t {
  FixedWidth,  // FormatFixedWidth(value, text, radix, width): leading zeros kept
  Unsigned,    // FormatUnsigned(value, text, radix): as many digits as needed
  Signed,      // FormatSigned(value, text): decimal, "-" for negative values
};

struct BaseRow {
  CountedString keys;  // upper-case keys choosing the base
  BaseCode code;
  CountedString name;    // 12 characters, blank-padded
  CountedString suffix;  // a blank and a letter
  Formatter formatter;
  int16_t radix;
  int16_t width;                          // digits, for kFixedWidth only
  std::array<std::string_view, 2> words;  // command-line names, short and long
};

// clang-format off
inline constexpr std::array<BaseRow, 5> kBases = {{
    {Literal("B"),  kBinary,          Literal("binary      "), Literal(" B"),
     Formatter::FixedWidth, 2, 32, {"bin", "binary"}},
    {Literal("O"),  kOctal,           Literal("octal       "), Literal(" Q"),
     Formatter::FixedWidth, 8, 11, {"oct", "octal"}},
    {Literal("H"),  kHexadecimal,     Literal("hexadecimal "), Literal(" H"),
     Formatter::FixedWidth, 16, 8, {"hex", "hexadecimal"}},
    {Literal("DS"), kSignedDecimal,   Literal("signed dec  "), Literal(" D"),
     Formatter::Signed, 10, 0, {"sdec", "signed"}},
    {Literal("U"),  kUnsignedDecimal, Literal("unsigned dec"), Literal(" U"),
     Formatter::Unsigned, 10, 0, {"udec", "unsigned"}},
}};
// clang-format on

// The row of a BaseCode; nullptr for a code that is none of the five.
const BaseRow* FindBase(BaseCode code);

// The row whose keys hold key (an upper-case KeyCode); nullptr for any other
// key, X included.
const BaseRow* FindBaseByKey(KeyCode key);

// The row a command-line word names: one of the row's keys or one of its
// words, in either case ("h", "H", "hex", "Hexadecimal"); nullptr for any
// other text, the empty one included.
const BaseRow* FindBaseByWord(std::string_view word);

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_BASES_H_
