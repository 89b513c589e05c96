// The link between the in-memory screen and whatever shows it.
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

// Run by InitConsole after the screen is reset: when the console was
// connected to the terminal, checks the terminal, takes it over and installs
// its mirror; otherwise does nothing. Lives in the terminal layer.
void StartConnectedTerminal();

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_MIRROR_H_
