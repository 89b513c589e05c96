// The keyboard layer's one platform file: waiting for and reading bytes.
#include "keyboard/terminal_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace zorvik {
namespace {

// Runs the handlers of the signals waiting while blocked, by opening the
// mask for a moment; true when there were any.
bool DeliverPendingSignals(const sigset_t& open_mask) {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0 || sigisemptyset(&pending) == 1) {
    return false;
  }
  sigset_t old_mask;
  sigprocmask(SIG_SETMASK, &open_mask, &old_mask);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return true;
}

// The signal a report stands for, or 0.
int SignalOf(TerminalReport report) {
  switch (report) {
    case TerminalReport::Break:
      return SIGINT;
    case TerminalReport::Suspend:
      return SIGTSTP;
    case TerminalReport::Quit:
      return SIGQUIT;
    case TerminalReport::KeyProtocolFlags:
    case TerminalReport::DeviceAttributes:
      break;
  }
  return 0;
}

}  // namespace

SourceResult TerminalKeySource::Interrupted() {
  if (on_interrupt_ != nullptr) {
    on_interrupt_();
  }
  return SourceResult::Interrupted;
}

bool TerminalKeySource::Act(TerminalReport report) {
  if (on_report_ != nullptr) {
    on_report_(report);
  }
  const int signal = SignalOf(report);
  if (signal == 0) {
    return false;
  }
  // Blocked outside the wait, the signal stays pending until let through
  // here, as the wait itself would.
  raise(signal);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  DeliverPendingSignals(no_signals);
  return true;
}

TerminalKeySource::TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)(),
                                     void (*on_report)(TerminalReport))
    : fd_(fd),
      on_interrupt_(on_interrupt),
      before_wait_(before_wait),
      on_report_(on_report),
      is_terminal_(isatty(fd) == 1) {}

SourceResult TerminalKeySource::NextKeystroke(Keystroke& key) {
  for (;;) {
    DecodedInput input = decoder_.Next();
    if (!input && ended_) {
      input = decoder_.NextForced();
      if (!input) {
        return SourceResult::End;
      }
    }
    if (!input) {
      bool timed_out = false;
      const SourceResult filled = Fill(timed_out);
      if (filled == SourceResult::Interrupted) {
        return filled;
      }
      if (timed_out) {
        input = decoder_.NextForced();
      }
    }
    if (input.kind == InputKind::Key) {
      key = input.key;
      return SourceResult::Key;
    }
    if (input.kind == InputKind::Report && Act(input.report)) {
      return Interrupted();
    }
  }
}

SourceResult TerminalKeySource::Fill(bool& timed_out) {
  pollfd wait{};
  wait.fd = fd_;
  wait.events = POLLIN;
  const timespec short_wait{0, kEscapeWaitMilliseconds * 1000L * 1000L};
  const bool brief = is_terminal_ && decoder_.HasPending();
  sigset_t no_signals;
  sigemptyset(&no_signals);
  if (before_wait_ != nullptr) {
    before_wait_();
  }
  const int ready = ppoll(&wait, 1, brief ? &short_wait : nullptr, &no_signals);
  if (ready < 0) {
    if (errno == EINTR) {
      return Interrupted();
    }
    ended_ = true;
    return SourceResult::End;
  }
  // When input was ready at once, ppoll returns without running the
  // handlers of signals that came while they were blocked; with input that
  // never pauses (a pipe) they would wait for ever. Let them run now.
  if (DeliverPendingSignals(no_signals)) {
    return Interrupted();
  }
  if (ready == 0) {
    timed_out = true;
    return SourceResult::Key;
  }
  // An unfinished prefix never exceeds kMaxSequenceLength + 1 bytes, so the
  // decoder always has room and a read of 0 bytes means the end of input.
  uint8_t bytes[KeyDecoder::kCapacity];
  const ssize_t count = read(fd_, bytes, decoder_.FreeSpace());
  if (count > 0) {
    decoder_.Push(bytes, static_cast<size_t>(count));
    return SourceResult::Key;
  }
  if (count < 0 && errno == EINTR) {
    return Interrupted();
  }
  if (count < 0 && errno == EAGAIN) {
    return SourceResult::Key;  // a non-blocking descriptor with nothing after all
  }
  ended_ = true;  // end of input, a hung-up terminal (EIO), or a read error
  return SourceResult::End;
}

}  // namespace zorvik
