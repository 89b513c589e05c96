// The display's mirror: keeps a Display up to date with every console
// operation and hands the bytes over to be written in as few writes as the
// user can tell apart: all that the operations since the last wait for a
// key produced, with the cursor move, in one write when the program waits
// for the next key. What the user sees is the same as with a write after
// every operation, byte for byte (the display's bytes depend only on what
// it drew before, not on when they go out); a screen whose rules are 160
// operations of one character each arrives as one piece, not 160.
//
// The bytes are handed over earlier only where a run of operations without
// a wait (keys read ahead, a pipe) would fill the display's buffer: once
// they pass kFlushAt at the end of an operation. Never touches a file
// descriptor: the flush it is given writes Output() and clears it.
#ifndef ZORVIK_CONSOLE_DISPLAY_MIRROR_H_
#define ZORVIK_CONSOLE_DISPLAY_MIRROR_H_

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/display.h"
#include "console/mirror.h"

namespace zorvik {

class DisplayMirror final : public ScreenMirror {
 public:
  // Bytes at the end of an operation from which they are handed over at
  // once: half the display's buffer, which one operation (at most a full
  // repaint, under 7 KB) never fills from there.
  static constexpr std::size_t kFlushAt = 16384;

  // flush writes display's Output() and clears it; discard_input drops the
  // input typed ahead (ScreenMirror::DiscardPendingInput).
  constexpr DisplayMirror(Display& display, void (*flush)(), void (*discard_input)())
      : display_(display), flush_(flush), discard_input_(discard_input) {}

  void Changed(const Screen& screen, bool operation_done) override;
  void LineDeleted(uint8_t row) override { display_.DeleteLine(row); }
  void LineInserted(uint8_t row) override { display_.InsertLine(row); }
  void DiscardPendingInput() override { discard_input_(); }

  // The program is about to wait for a key: the terminal's cursor goes to
  // the screen's (while the display is active) and everything not yet
  // handed over goes to flush, once; flush is not called when there is
  // nothing (a key that changed nothing costs no write).
  void AwaitingKey(const Screen& screen);

 private:
  Display& display_;
  void (*flush_)();
  void (*discard_input_)();
};

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_DISPLAY_MIRROR_H_
