// The display: mirrors the in-memory Screen onto a VT terminal.
//
// It keeps a shadow of what the terminal shows in the screen's 80x25 corner
// and where the terminal's cursor stands (or that this is unknown), and after
// each console operation it appends to one output buffer the bytes that bring
// the terminal up to date; the caller writes the buffer once and clears it.
// It never touches a file descriptor.
//
// What the terminal is sent:
// - the screen occupies the top-left 80 columns of the terminal's first
//   min(25, rows) rows; that band is the scrolling region, so deleting and
//   inserting lines never disturbs the rows below it on a taller terminal;
//   on a 24-row terminal row 25 is simply not shown;
// - cells whose characters match the shadow are not sent again; cursor moves
//   take the cheapest form (CR, BS, LF, short CSI forms, or rewriting cells
//   with their own characters to step right);
// - deleted and inserted lines are sent as DL and IL, never as a repaint;
// - after a write into column 80 the terminal's cursor is uncertain (pending
//   wrap, or column 81 on a wider terminal), so the next move is a full CUP;
// - a cell holding a byte outside 20h..7Eh is drawn as that byte's glyph in
//   the PC character set (code page 437), UTF-8 encoded: control bytes are
//   never sent as themselves.
// A full repaint happens only when the caller asks (start, resize, resume).
#ifndef ZORVIK_CONSOLE_DISPLAY_H_
#define ZORVIK_CONSOLE_DISPLAY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace zorvik {

// The smallest terminal the screen fits on: row 25 is never written, so 24
// rows show everything.
inline constexpr uint16_t kMinTerminalColumns = 80;
inline constexpr uint16_t kMinTerminalRows = 24;

// "zorvik: needs a terminal of at least 80x24, this one is <columns>x<rows>"
// into `buffer` (no terminator); returns its length. 64 bytes are enough.
std::size_t FormatSizeMessage(uint16_t columns, uint16_t rows, char* buffer);

// The screen as plain text, as the program leaves it when standard output is
// not a terminal: rows 1 to the last non-blank one, each without its trailing
// blanks and ended by a line feed, cells drawn as CellGlyph draws them (so
// plain ASCII stays as it is). `buffer` holds kScreenTextCapacity bytes;
// returns the length used.
inline constexpr std::size_t kScreenTextCapacity = kScreenRows * (kScreenColumns * 3 + 1);
std::size_t ScreenText(const Screen& screen, char* buffer);

// The UTF-8 form of the glyph a cell holding `c` shows (1 to 3 bytes).
std::string_view CellGlyph(uint8_t c);

class Display {
 public:
  // Redraws the whole screen on a terminal of this size (at least 80x24):
  // the modes it relies on, scrolling region, every row, the rows below the
  // screen on a taller terminal (cleared), cursor. Also ends a size notice.
  void Repaint(const Screen& screen, uint16_t columns, uint16_t rows);

  // Replaces the screen by a notice of the size needed and the size found
  // (for a terminal smaller than 80x24): one line, running on over the next
  // rows of a terminal narrower than it. The display then stays silent until
  // the next Repaint.
  void ShowSizeNotice(uint16_t columns, uint16_t rows);

  // Brings the terminal up to date with `screen`; with place_cursor the
  // terminal's cursor is then moved to the screen's cursor too.
  void Sync(const Screen& screen, bool place_cursor);

  // The screen's row `row` was deleted (rows below moved up) or a blank row
  // inserted there: sends DL or IL and shifts the shadow alike. Sync follows.
  void DeleteLine(uint8_t row);
  void InsertLine(uint8_t row);

  // Leaves the terminal sane for whoever uses it next: the scrolling region
  // reset to the whole terminal, the cursor where the screen's cursor stands
  // (or below the notice), cursor visible. The display is then inactive.
  void Leave(const Screen& screen);

  // True between a Repaint and a Leave or a size notice.
  bool Active() const { return active_; }

  // The bytes produced since the last ClearOutput.
  std::string_view Output() const { return {output_.data(), used_}; }
  void ClearOutput() { used_ = 0; }

 private:
  void Append(std::string_view bytes);
  void AppendNumber(unsigned n);
  void Csi(unsigned n, char final_byte);  // n == 1 is sent as the short form
  void CursorPosition(uint8_t row, uint8_t column);
  void EraseToLineEnd();
  void EraseToScreenEnd();
  void SetScrollRegion(uint8_t top, uint8_t bottom);
  void ResetModes();
  void ResetScrollRegion();
  void MoveCursor(uint8_t row, uint8_t column);
  void PutCell(uint8_t row, uint8_t column, uint8_t c);

  using Cells = std::array<std::array<uint8_t, kScreenColumns>, kScreenRows>;

  bool active_ = false;
  uint16_t terminal_columns_ = 0;
  uint16_t terminal_rows_ = 0;
  uint8_t visible_rows_ = 0;
  uint8_t notice_rows_ = 0;  // rows the size notice took
  Cells shadow_{};
  bool cursor_known_ = false;
  uint8_t cursor_row_ = 1;
  uint8_t cursor_column_ = 1;

  // Enough for several full repaints; if one operation ever produced more,
  // its output is dropped and replaced by a repaint.
  std::array<char, 32768> output_{};
  std::size_t used_ = 0;
  bool overflow_ = false;
};

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_DISPLAY_H_
