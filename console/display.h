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
// - cells whose characters match the shadow are not sent again; the cursor
//   goes where it must by the cheapest of the moves the terminal knows, each
//   measured by the code that would send it: CR, BS, LF, the short CSI forms,
//   rewriting cells with their own characters to step right, or a CUP;
// - a row's old text beyond its new end is blanked by EL when that costs
//   fewer bytes than writing blanks over it;
// - deleted and inserted lines are sent as DL and IL, never as a repaint;
// - after a write into column 80 the terminal's cursor is uncertain (pending
//   wrap, or column 81 on a wider terminal), so the next move is a full CUP;
// - a cell is drawn as its glyph (glyphs.h): control bytes are never sent
//   as themselves.
// A full repaint happens only when the caller asks (start, resize, resume).
#ifndef ZORVIK_CONSOLE_DISPLAY_H_
#define ZORVIK_CONSOLE_DISPLAY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/screen_text.h"
#include "console/size_notice.h"

namespace zorvik {

// Where Display::Leave puts the terminal's cursor.
enum class LeaveCursorAt : uint8_t {
  // Where the screen's cursor stands.
  ScreenCursor,
  // Column 1 of the screen's row 25, which the dialogue never writes, below
  // everything the dialogue shows (on a 24-row terminal its last row): where
  // whatever runs next, such as a shell reporting a stopped job, can write
  // without covering the screen.
  BelowScreen,
};

// Room for the bytes Leave sends, whatever the screen and the terminal's
// size (the longest are under 20): what Display::LeaveBytes is given by a
// path that makes them ahead.
inline constexpr std::size_t kLeaveBytesCapacity = 48;

class Display {
 public:
  // Redraws the whole screen on a terminal of this size (at least 80x24):
  // the modes it relies on, scrolling region, every row, the rows below the
  // screen on a taller terminal (cleared), cursor. Also ends a size notice.
  void Repaint(const Screen& screen, uint16_t columns, uint16_t rows);

  // Replaces the screen by the notice of the size needed and the size found
  // (SizeNotice, for a terminal smaller than 80x24) from its top row down.
  // The display then stays silent until the next Repaint.
  void ShowSizeNotice(uint16_t columns, uint16_t rows);

  // Brings the terminal up to date with `screen`; with place_cursor the
  // terminal's cursor is then moved to the screen's cursor too. Nothing
  // while the display is not active.
  void Sync(const Screen& screen, bool place_cursor);

  // The screen's row `row` was deleted (rows below moved up) or a blank row
  // inserted there: sends DL or IL and shifts the shadow alike. Sync follows.
  void DeleteLine(uint8_t row);
  void InsertLine(uint8_t row);

  // Leaves the terminal sane for whoever uses it next: the scrolling region
  // reset to the whole terminal, the cursor where `where` says (below the
  // notice, whatever `where` says, when a size notice is shown), cursor
  // visible. The display is then inactive. Does nothing when it has not
  // drawn since the last Leave.
  void Leave(const Screen& screen, LeaveCursorAt where = LeaveCursorAt::ScreenCursor);

  // The bytes Leave would send now, into `to` (none when it would send
  // none, or they do not fit), the display left as it is: for a path that
  // must give the terminal back where the display cannot run (a fault's
  // handler), made before it may be needed. Returns their length.
  std::size_t LeaveBytes(const Screen& screen, LeaveCursorAt where, char* to,
                         std::size_t capacity) const;

  // True between a Repaint and a Leave or a size notice.
  bool Active() const { return active_; }

  // The bytes produced since the last ClearOutput, but for the first ones
  // DropOutput took away (those the terminal has taken).
  std::string_view Output() const { return output_.bytes(); }
  void ClearOutput() { output_.Clear(); }
  void DropOutput(std::size_t count) { output_.Drop(count); }

 private:
  // The output buffer. Enough for several full repaints; if one operation
  // ever produced more, the bytes that do not fit are dropped and
  // overflowed() says so (Sync then repaints instead).
  class Buffer {
   public:
    void Put(std::string_view bytes);
    std::string_view bytes() const { return {bytes_.data(), used_}; }
    bool overflowed() const { return overflow_; }
    void Clear() {
      used_ = 0;
      overflow_ = false;
    }
    // Takes the first count bytes away (all of them when there are fewer).
    void Drop(std::size_t count);

   private:
    std::array<char, 32768> bytes_{};
    std::size_t used_ = 0;
    bool overflow_ = false;
  };

  void CursorPosition(uint8_t row, uint8_t column);
  void SetScrollRegion(uint8_t top, uint8_t bottom);
  void ResetScrollRegion();
  void ResetModes();
  void MoveCursor(uint8_t row, uint8_t column);
  template <typename Sink>
  void PutMove(Sink& sink, bool known, uint8_t from_row, uint8_t from_column, uint8_t row,
               uint8_t column) const;
  template <typename Sink>
  void PutLeave(Sink& sink, const Screen& screen, LeaveCursorAt where) const;
  void PutCell(uint8_t row, uint8_t column, uint8_t c);
  void SyncRow(const Screen& screen, uint8_t row);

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
  Buffer output_;
};

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_DISPLAY_H_
