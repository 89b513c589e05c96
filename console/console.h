// The text console: one 80x25 screen in memory and its cursor, mirrored onto
// the real terminal when one is connected (terminal/terminal.h).
//
// The in-memory screen is the truth: every operation changes it first, and
// when a terminal is connected the display then brings the terminal up to
// date, so that when an operation returns the terminal shows what the
// screen holds. The terminal's cursor follows the screen's cursor whenever
// the program waits for a key and on every way out; in between, a run of
// operations costs one cursor move, not one each. Columns and rows are
// 1-based (columns 1 to 80, rows 1 to 25). One attribute for everything: the
// console never changes colours.
//
// Ctrl-Break (SIGINT) only marks a break as pending and queues the break
// keystroke. At the end of the next WriteText, after its text is shown, the
// pending break is cleared, waiting keystrokes are discarded, "^C", CR and LF
// are written and the program ends with exit code 255.
#ifndef ZORVIK_CONSOLE_CONSOLE_H_
#define ZORVIK_CONSOLE_CONSOLE_H_

#include <array>
#include <cstdint>

#include "shortstr/counted_string.h"

namespace zorvik {

inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kScreenRows = 25;

// The screen's contents: cells[row - 1][column - 1], and the cursor.
struct Screen {
  std::array<std::array<uint8_t, kScreenColumns>, kScreenRows> cells{};
  uint8_t cursor_column = 1;
  uint8_t cursor_row = 1;
};

// Once at start-up. Resets the in-memory screen to blanks with the cursor at
// column 1, row 1, forgets a pending break, and from then on watches
// Ctrl-Break. Connected to the terminal (ConnectConsoleToTerminal in
// terminal/terminal.h) it then takes the terminal over: checks its size (too
// small: a one-line message on standard error, exit code 1, terminal
// untouched), puts it into raw mode and repaints it.
void InitConsole();

// Every cell becomes a blank; cursor to column 1, row 1.
void ClearScreen();

// Cursor to that cell; a position off the screen leaves the cursor alone.
void GotoColumnRow(uint8_t column, uint8_t row);

// Each character goes to the cursor's cell and the cursor moves right; after
// column 80 it goes to column 1 of the next row, and below row 25 the screen
// moves up one row. Backspace (8) moves one column left, never past column 1,
// without changing the cell; carriage return (13) goes to column 1; line feed
// (10) goes one row down (scrolling below row 25). Acts on a pending break
// at the end.
void WriteText(const CountedString& text);
void WriteText(uint8_t c);

// Blanks from the cursor to column 80 of its row; cursor unchanged.
void ClearToLineEnd();

// Removes the cursor's row; the rows below move up and row 25 becomes blank;
// cursor unchanged.
void DeleteLine();

// The cursor's row and those below move down one, row 25's content is lost
// and the cursor's row becomes blank; cursor unchanged.
void InsertLine();

// The screen as it stands now.
const Screen& ConsoleScreen();

// Marks a break as pending, as SIGINT does. Async-signal-safe.
void NoteBreak();

// Acts on a pending break now, as the end of the next WriteText would ("^C",
// CR, LF, exit code 255); nothing when none is pending. For a host whose
// terminal no longer takes the screen's output, where the next output would
// never show.
void ActOnPendingBreak();

// Forgets a pending break, so that the next WriteText goes on as usual, for
// a program that acts on the break itself (the key inspector ends on it
// with a line of its own). True when one was pending. The break keystroke
// stays wherever it is.
bool TakePendingBreak();

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_CONSOLE_H_
