// The console's screen on Windows: the host that starts and ends the
// console and the mirror that shows its screen (console/mirror.h).
//
// With standard output a console, Start makes a screen buffer of the
// program's own, 80x25, makes it the active one and sizes the window to it
// (80x24 where the console cannot show 25 rows: row 25 is never written),
// so that the user's console comes back as it was when the program ends,
// as the alternate screen does on a terminal. Where the console cannot
// show 80x24 at all (its largest window, GetLargestConsoleWindowSize, is
// smaller) Start writes the too-small message a terminal gets
// (console/size_notice.h) to standard error and ends the program with
// exit status 1, the console untouched; so it does, the user's buffer
// given back, where the window stays smaller after the sizing (a host that
// sizes its windows itself, as Windows Terminal does its tabs). The screen's cells are written
// through code page 437 as the console's Unicode cells
// (WriteConsoleOutputW), with the attribute the user's buffer had at start,
// only the rows that changed; the cursor follows the screen's cursor
// (SetConsoleCursorPosition) at the end of every operation.
//
// With standard output a file or a pipe nothing is drawn while the program
// runs; when it ends, by whatever way, the final screen is written there as
// text (console/screen_text.h), its lines ended by CR LF as Windows text
// files end them.
//
// End (a break, exit status 255) and Finish (the program's own end) give
// back the user's screen buffer and the console's input mode and end the
// process with the exit status. Wine 8's console copies what the
// program's buffer showed into the user's when that becomes the active one
// again, and resizes it to the program's window: the user's buffer size,
// window, cursor and the cells of its window (and of its top left 80x25)
// are kept at Start and put back, which on Windows changes nothing. No
// heap.
#ifndef ZORVIK_WINDOWS_CONSOLE_WINDOW_H_
#define ZORVIK_WINDOWS_CONSOLE_WINDOW_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/mirror.h"
#include "windows/console_input.h"

namespace zorvik {

class ConsoleWindow final : public ScreenMirror, public ConsoleHost {
 public:
  // The keys come from input, whose mode is taken over at Start and given
  // back at the end.
  explicit ConsoleWindow(ConsoleInput* input);

  // True when standard output is a console.
  bool IsConsole() const { return console_; }

  // Gives the user's screen buffer and the input mode back; the final
  // screen as text to a file or pipe. Safe to call more than once, and
  // from the console's control handler.
  void Restore();

  // Restore, then end the process with exit_code; with exit_code 0, a read
  // of standard input that failed, else a failed final screen text, is
  // reported on standard error and ends it with kExitFailure instead.
  [[noreturn]] void Finish(int exit_code);

  void Changed(const Screen& screen, bool operation_done) override;
  void LineDeleted(uint8_t /*row*/) override {}
  void LineInserted(uint8_t /*row*/) override {}
  void DiscardPendingInput() override;

  void Start() override;
  void End(int exit_code) override;

 private:
  void Draw(const Screen& screen);

  ConsoleInput* input_;
  HANDLE user_buffer_;
  HANDLE buffer_ = nullptr;  // the program's own, while it is active
  bool console_ = false;
  bool started_ = false;
  bool restored_ = false;
  int write_errno_ = 0;  // errno of a final screen text that failed
  bool write_failed_ = false;
  WORD attribute_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  // The user's buffer as it was, put back at the end: a console may resize
  // it to the window the program's buffer had (Wine's does).
  CONSOLE_SCREEN_BUFFER_INFO user_info_{};
  bool user_info_known_ = false;
  // Cells of the user's buffer, kept at Start (area.Right < area.Left: none).
  struct SavedCells {
    SMALL_RECT area{0, 0, -1, -1};
    CHAR_INFO* cells = nullptr;
    std::size_t capacity = 0;
  };
  void Save(SavedCells& saved, SMALL_RECT area);
  void Put(SavedCells& saved);
  SavedCells user_window_;
  SavedCells user_corner_;
  // What the buffer shows, row by row, and whether it shows anything yet.
  Screen drawn_{};
  bool drawn_valid_ = false;
};

}  // namespace zorvik

#endif  // ZORVIK_WINDOWS_CONSOLE_WINDOW_H_
