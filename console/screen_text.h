// The screen as plain text, as the program leaves it when standard output is
// not a terminal: rows 1 to the last non-blank one, each without its trailing
// blanks and ended by a line feed, every cell drawn as its glyph (so plain
// ASCII stays as it is and no control byte is written). A cell holding 00h
// counts as a blank, as it shows as one.
#ifndef ZORVIK_CONSOLE_SCREEN_TEXT_H_
#define ZORVIK_CONSOLE_SCREEN_TEXT_H_

#include <cstddef>

#include "console/console.h"

namespace zorvik {

// The most ScreenText writes: every cell a 3-byte glyph, every row ended.
inline constexpr std::size_t kScreenTextCapacity =
    std::size_t{kScreenRows} * (std::size_t{kScreenColumns} * 3 + 1);

// Writes the screen's text into `buffer`, which holds kScreenTextCapacity
// bytes, without a terminator; returns the length used (0 for a blank
// screen).
std::size_t ScreenText(const Screen& screen, char* buffer);

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_SCREEN_TEXT_H_
