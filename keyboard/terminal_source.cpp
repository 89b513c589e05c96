// The keyboard layer's reading of bytes; the waiting is in input_wait.cpp.
#include "keyboard/terminal_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "keyboard/input_wait.h"

namespace zorvik {

SourceResult TerminalKeySource::Interrupted() {
  if (on_interrupt_ != nullptr) {
    on_interrupt_();
  }
  return SourceResult::Interrupted;
}

TerminalKeySource::TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)())
    : fd_(fd),
      on_interrupt_(on_interrupt),
      before_wait_(before_wait),
      is_terminal_(isatty(fd) == 1) {}

SourceResult TerminalKeySource::NextKeystroke(Keystroke& key) {
  for (;;) {
    if (decoder_.Next(key)) {
      return SourceResult::Key;
    }
    if (ended_) {
      return decoder_.NextForced(key) ? SourceResult::Key : SourceResult::End;
    }
    if (before_wait_ != nullptr) {
      before_wait_();
    }
    // On a terminal the rest of a started sequence gets a short wait only.
    const bool brief = is_terminal_ && decoder_.HasPending();
    switch (WaitForInput(fd_, brief ? kEscapeWaitMilliseconds : kWaitForever)) {
      case WaitResult::Ready:
        if (!ReadInput()) {
          return Interrupted();
        }
        break;
      case WaitResult::TimedOut:
        if (decoder_.NextForced(key)) {
          return SourceResult::Key;
        }
        break;
      case WaitResult::Interrupted:
        return Interrupted();
      case WaitResult::Closed:
        ended_ = true;
        break;
    }
  }
}

bool TerminalKeySource::ReadInput() {
  // An unfinished prefix never exceeds kMaxSequenceLength + 1 bytes, so the
  // decoder always has room and a read of 0 bytes means the end of input.
  uint8_t bytes[KeyDecoder::kCapacity];
  const ssize_t count = read(fd_, bytes, decoder_.FreeSpace());
  if (count > 0) {
    decoder_.Push(bytes, static_cast<size_t>(count));
    return true;
  }
  if (count < 0 && errno == EINTR) {
    return false;
  }
  if (count < 0 && errno == EAGAIN) {
    return true;  // a non-blocking descriptor with nothing after all
  }
  ended_ = true;  // end of input, a hung-up terminal (EIO), or a read error
  return true;
}

}  // namespace zorvik
