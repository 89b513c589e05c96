/*
 * Finds the last non-blank row from the bottom up, then trims and copies one row at a time, so the
 * buffer is filled once, front to back.
 */
#include "console/screen_text.h"

#include <algorithm>
#include <cstdint>

#include "console/glyphs.h"

namespace zorvik {
namespace {

bool ShowsBlank(uint8_t c) { return c == ' ' || c == 0; }

}  // namespace

std::size_t ScreenText(const Screen& screen, char* buffer) {
  uint8_t last_row = kScreenRows;
  while (last_row > 0 && std::all_of(screen.cells[last_row - 1].begin(),
                                     screen.cells[last_row - 1].end(), ShowsBlank)) {
    --last_row;
  }
  std::size_t used = 0;
  for (uint8_t r = 1; r <= last_row; ++r) {
    const auto& cells = screen.cells[r - 1];
    // A blank row above the last one trims to 0 and still gets its line feed.
    uint8_t end = kScreenColumns;
    while (end > 0 && ShowsBlank(cells[end - 1])) {
      --end;
    }
    for (uint8_t c = 0; c < end; ++c) {
      for (const char byte : CellGlyph(cells[c])) {
        buffer[used++] = byte;
      }
    }
    buffer[used++] = '\n';
  }
  return used;
}

}  // namespace zorvik
