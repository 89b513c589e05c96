// The glyph each cell byte shows: the PC character set (code page 437) in
// UTF-8, so a cell holding a control byte or a byte of 80h and above is drawn
// as the character a PC text screen shows for it and never sent to a
// terminal as a control.
//
// 20h to 7Eh are plain ASCII and stay themselves; 00h shows as a blank and
// FFh as a no-break space; every other byte has a glyph of its own.
#ifndef ZORVIK_CONSOLE_GLYPHS_H_
#define ZORVIK_CONSOLE_GLYPHS_H_

#include <cstdint>
#include <string_view>

namespace zorvik {

// The UTF-8 form of the glyph a cell holding `c` shows (1 to 3 bytes).
std::string_view CellGlyph(uint8_t c);

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_GLYPHS_H_
