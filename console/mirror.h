// The links between the in-memory screen and whatever shows it: the mirror
// that follows every change, and the host that starts and ends the console.
//
// The console changes its Screen first and then tells the mirror what
// happened, so a display can bring a terminal up to date with the fewest
// bytes: lines deleted and inserted are reported as such (a display sends
// them as delete-line and insert-line instead of repainting), and every other
// change is found by comparing the screen with what the display last drew.
// Without a mirror (unit tests of other modules) the console lives in memory
// only.
#ifndef ZORVIK_CONSOLE_MIRROR_H_
#define ZORVIK_CONSOLE_MIRROR_H_

#include <cstdint>

#include "console/console.h"

namespace zorvik {

class ScreenMirror {
 public:
  // Called after every operation (operation_done true) and, inside a
  // WriteText, just before the screen moves up one row (operation_done
  // false: the cursor need not be placed yet, more output follows).
  virtual void Changed(const Screen& screen, bool operation_done) = 0;

  // Row `row` was removed (the rows below moved up); Changed follows. The
  // screen moving up one row below row 25 is reported as row 1 deleted.
  virtual void LineDeleted(uint8_t row) = 0;

  // A blank row was inserted at `row` (the rows below moved down); Changed
  // follows.
  virtual void LineInserted(uint8_t row) = 0;

  // A break is being acted on: input typed ahead must not reach whoever
  // reads the terminal after the program.
  virtual void DiscardPendingInput() = 0;

 protected:
  ~ScreenMirror() = default;
};

// The console reports to `mirror` from now on; nullptr keeps it in memory
// only. InitConsole does not change the mirror.
void SetScreenMirror(ScreenMirror* mirror);

// What the console runs on besides its memory: handed to it by whoever
// connects it to a real output (the terminal layer, terminal/terminal.h), so
// the console knows no platform code. Without one (the default, unit tests)
// InitConsole starts nothing and a break ends the program with std::exit.
class ConsoleHost {
 public:
  // Run by InitConsole once the screen is reset.
  virtual void Start() = 0;

  // Ends the program with this exit code (a break: 255). Should not return;
  // if it does, the console ends the program with std::exit.
  virtual void End(int exit_code) = 0;

 protected:
  ~ConsoleHost() = default;
};

// The console uses `host` from now on; nullptr keeps it in memory only.
void SetConsoleHost(ConsoleHost* host);

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_MIRROR_H_
