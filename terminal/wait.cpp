// The one place that waits for input and opens the signal mask.
#include "terminal/wait.h"

#if ZORVIK_WAIT_WITH_PPOLL
#include <poll.h>
#else
#include <sys/select.h>
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

namespace zorvik {
namespace {

constexpr std::size_t kMaxHeld = 128;

struct HeldSignals {
  std::array<int, kMaxHeld> numbers{};
  std::size_t count = 0;
  sigset_t before{};  // the mask before the first HoldSignals
  // The mask inside the waits, worked out when the held set changes: the
  // program changes its mask nowhere else while it waits, and asking the
  // system for it at every wait would cost a call per read.
  sigset_t open{};
};

HeldSignals held;

bool IsHeld(int signal_number) {
  for (std::size_t i = 0; i < held.count; ++i) {
    if (held.numbers[i] == signal_number) {
      return true;
    }
  }
  return false;
}

// Whether any held signal is waiting to be delivered. sigpending answers
// for every signal; only the held ones are asked about, one by one, since
// POSIX has no test for an empty set.
bool HeldSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < held.count; ++i) {
    if (sigismember(&pending, held.numbers[i]) == 1) {
      return true;
    }
  }
  return false;
}

// The mask inside the waits: the process's own, the held signals open.
sigset_t OpenMask() {
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (std::size_t i = 0; i < held.count; ++i) {
    sigdelset(&mask, held.numbers[i]);
  }
  return mask;
}

}  // namespace

sigset_t BlockSignal(int signal_number) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal_number);
  sigset_t previous;
  sigemptyset(&previous);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  return previous;
}

namespace {

timespec Milliseconds(int ms) { return {ms / 1000, static_cast<long>(ms % 1000) * 1000L * 1000L}; }

// The system wait, with the held signals open: the count of ready
// descriptors (0 or 1), 0 when the time ran out, -1 with errno on failure.
// `closed` is set when the descriptor cannot be waited on.
int SystemWait(int fd, int timeout_ms, bool& closed) {
  const timespec limit = Milliseconds(timeout_ms);
  const timespec* time_limit = timeout_ms < 0 ? nullptr : &limit;
  const sigset_t* mask = held.count == 0 ? nullptr : &held.open;
#if ZORVIK_WAIT_WITH_PPOLL
  pollfd wait{};
  wait.fd = fd;
  wait.events = POLLIN;
  const int ready = ppoll(&wait, 1, time_limit, mask);
  closed = ready > 0 && (wait.revents & POLLNVAL) != 0;
  return ready;
#else
  if (fd < 0 || fd >= FD_SETSIZE) {
    closed = true;
    return 1;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  const int ready = pselect(fd + 1, &readable, nullptr, nullptr, time_limit, mask);
  closed = false;
  return ready;
#endif
}

}  // namespace

void HoldSignals(std::span<const int> signals) {
  const bool first = held.count == 0;
  sigset_t adding;
  sigemptyset(&adding);
  for (const int signal_number : signals) {
    if (!IsHeld(signal_number) && held.count < kMaxHeld) {
      held.numbers[held.count++] = signal_number;
      sigaddset(&adding, signal_number);
    }
  }
  sigset_t previous;
  sigemptyset(&previous);
  sigprocmask(SIG_BLOCK, &adding, &previous);
  if (first) {
    held.before = previous;
  }
  held.open = OpenMask();
}

void ReleaseHeldSignals() {
  sigset_t releasing;
  sigemptyset(&releasing);
  for (std::size_t i = 0; i < held.count; ++i) {
    if (sigismember(&held.before, held.numbers[i]) == 0) {
      sigaddset(&releasing, held.numbers[i]);
    }
  }
  held.count = 0;
  sigprocmask(SIG_UNBLOCK, &releasing, nullptr);
}

WaitResult WaitForInput(int fd, int timeout_ms) {
  bool closed = false;
  const int ready = SystemWait(fd, timeout_ms, closed);
  if (ready < 0) {
    return errno == EINTR ? WaitResult::Interrupted : WaitResult::Closed;
  }
  if (DeliverPendingSignals()) {
    return WaitResult::Interrupted;
  }
  if (ready == 0) {
    return WaitResult::TimedOut;
  }
  return closed ? WaitResult::Closed : WaitResult::Ready;
}

bool DeliverPendingSignals() {
  if (!HeldSignalPending()) {
    return false;
  }
  const sigset_t open = OpenMask();
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &open, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return true;
}

sigset_t MaskWithHeldSignalsOpen() { return OpenMask(); }

void WithSignalBlocked(int signal_number, void (*action)()) {
  const sigset_t previous = BlockSignal(signal_number);
  action();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace zorvik
