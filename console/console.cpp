// The in-memory screen and its operations. Each operation changes the screen
// first and then reports to the mirror, if one is installed, so the terminal
// can follow; starting and ending go through the host, if one is set.
#include "console/console.h"

#include <csignal>
#include <cstdlib>

#include "console/mirror.h"
#include "keyboard/keyboard.h"

namespace zorvik {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;

constexpr Screen BlankScreen() {
  Screen blank;
  for (auto& row : blank.cells) {
    row.fill(kBlank);
  }
  return blank;
}

// Blank from the start (constant-initialised), so a screen read before
// InitConsole already looks like a cleared one.
constinit Screen screen = BlankScreen();
ScreenMirror* mirror = nullptr;
ConsoleHost* host = nullptr;

// Set by NoteBreak (from the SIGINT handler), read and cleared by WriteText.
volatile std::sig_atomic_t break_pending = 0;

void BlankRow(uint8_t row) { screen.cells[row - 1].fill(kBlank); }

// Rows below `row` move up one; row 25 becomes blank.
void RemoveRow(uint8_t row) {
  for (uint8_t r = row; r < kScreenRows; ++r) {
    screen.cells[r - 1] = screen.cells[r];
  }
  BlankRow(kScreenRows);
}

// The cursor goes one row down; below row 25 the screen moves up instead.
void NextRow() {
  if (screen.cursor_row < kScreenRows) {
    ++screen.cursor_row;
    return;
  }
  // What was written before the scroll must reach the terminal before the
  // terminal scrolls too.
  if (mirror != nullptr) {
    mirror->Changed(screen, false);
  }
  RemoveRow(1);
  if (mirror != nullptr) {
    mirror->LineDeleted(1);
  }
}

void PutChar(uint8_t c) {
  switch (c) {
    case kBackspace:
      if (screen.cursor_column > 1) {
        --screen.cursor_column;
      }
      return;
    case kCarriageReturn:
      screen.cursor_column = 1;
      return;
    case kLineFeed:
      NextRow();
      return;
    default:
      break;
  }
  screen.cells[screen.cursor_row - 1][screen.cursor_column - 1] = c;
  if (screen.cursor_column < kScreenColumns) {
    ++screen.cursor_column;
    return;
  }
  screen.cursor_column = 1;
  NextRow();
}

void Done() {
  if (mirror != nullptr) {
    mirror->Changed(screen, true);
  }
}

// The end of every WriteText: a break noted since the last one ends the
// program here, in the main flow, where the screen is in a known state.
void ActOnBreak() {
  if (break_pending == 0) {
    return;
  }
  break_pending = 0;
  DiscardKeystrokes();
  if (mirror != nullptr) {
    mirror->DiscardPendingInput();
  }
  for (const uint8_t c : {uint8_t{'^'}, uint8_t{'C'}, kCarriageReturn, kLineFeed}) {
    PutChar(c);
  }
  Done();
  if (host != nullptr) {
    host->End(255);
  }
  std::exit(255);
}

}  // namespace

void SetScreenMirror(ScreenMirror* new_mirror) { mirror = new_mirror; }

void SetConsoleHost(ConsoleHost* new_host) { host = new_host; }

void InitConsole() {
  screen = BlankScreen();
  break_pending = 0;
  if (host != nullptr) {
    host->Start();
  }
}

void ClearScreen() {
  screen = BlankScreen();
  Done();
}

void GotoColumnRow(uint8_t column, uint8_t row) {
  if (column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows) {
    screen.cursor_column = column;
    screen.cursor_row = row;
  }
  Done();
}

void WriteText(const CountedString& text) {
  for (uint8_t i = 0; i < text.length; ++i) {
    PutChar(text.chars[i]);
  }
  Done();
  ActOnBreak();
}

void WriteText(uint8_t c) {
  PutChar(c);
  Done();
  ActOnBreak();
}

void ClearToLineEnd() {
  auto& row = screen.cells[screen.cursor_row - 1];
  for (uint8_t column = screen.cursor_column; column <= kScreenColumns; ++column) {
    row[column - 1] = kBlank;
  }
  Done();
}

void DeleteLine() {
  RemoveRow(screen.cursor_row);
  if (mirror != nullptr) {
    mirror->LineDeleted(screen.cursor_row);
  }
  Done();
}

void InsertLine() {
  for (uint8_t r = kScreenRows; r > screen.cursor_row; --r) {
    screen.cells[r - 1] = screen.cells[r - 2];
  }
  BlankRow(screen.cursor_row);
  if (mirror != nullptr) {
    mirror->LineInserted(screen.cursor_row);
  }
  Done();
}

const Screen& ConsoleScreen() { return screen; }

void NoteBreak() { break_pending = 1; }

void ActOnPendingBreak() { ActOnBreak(); }

bool TakePendingBreak() {
  const bool pending = break_pending != 0;
  break_pending = 0;
  return pending;
}

}  // namespace zorvik
