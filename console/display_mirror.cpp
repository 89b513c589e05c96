/*
 * Syncs the display on every change, letting output gather across calls until a flush empties it.
 */
#include "console/display_mirror.h"

namespace zorvik {

void DisplayMirror::Changed(const Screen& screen, bool operation_done) {
  display_.Sync(screen, false);
  // At an operation's end, 16383 bytes still wait; 16384 go out.
  if (operation_done && display_.Output().size() >= kFlushAt) {
    flush_();
  }
}

void DisplayMirror::AwaitingKey(const Screen& screen) {
  display_.Sync(screen, true);
  if (!display_.Output().empty()) {
    flush_();
  }
}

}  // namespace zorvik
