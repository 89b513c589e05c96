// The one place that waits and opens the signal mask.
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
  // Those let through while waiting for output too, and the mask then.
  std::array<int, kMaxHeld> writing{};
  std::size_t writing_count = 0;
  sigset_t open_writing{};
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

// Whether any of these signals is waiting to be delivered. sigpending
// answers for every signal; only these are asked about, one by one, since
// POSIX has no test for an empty set.
bool AnyPending(const int* numbers, std::size_t count) {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (sigismember(&pending, numbers[i]) == 1) {
      return true;
    }
  }
  return false;
}

bool HeldSignalPending() { return AnyPending(held.numbers.data(), held.count); }

// The process's mask, these signals open.
sigset_t MaskOpening(const int* numbers, std::size_t count) {
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (std::size_t i = 0; i < count; ++i) {
    sigdelset(&mask, numbers[i]);
  }
  return mask;
}

// The mask inside the waits: the process's own, the held signals open.
sigset_t OpenMask() { return MaskOpening(held.numbers.data(), held.count); }

// Lets the pending signals of the mask `open` run their handlers.
void Deliver(const sigset_t& open) {
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &open, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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
int SystemWait(int fd, bool output, int timeout_ms, const sigset_t* mask, bool& closed) {
  const timespec limit = Milliseconds(timeout_ms);
  const timespec* time_limit = timeout_ms < 0 ? nullptr : &limit;
#if ZORVIK_WAIT_WITH_PPOLL
  pollfd wait{};
  wait.fd = fd;
  wait.events = output ? POLLOUT : POLLIN;
  const int ready = ppoll(&wait, 1, time_limit, mask);
  closed = ready > 0 && (wait.revents & POLLNVAL) != 0;
  return ready;
#else
  if (fd < 0 || fd >= FD_SETSIZE) {
    closed = true;
    return 1;
  }
  fd_set ready_set;
  FD_ZERO(&ready_set);
  FD_SET(fd, &ready_set);
  const int ready = output ? pselect(fd + 1, nullptr, &ready_set, nullptr, time_limit, mask)
                           : pselect(fd + 1, &ready_set, nullptr, nullptr, time_limit, mask);
  closed = false;
  return ready;
#endif
}

// A wait's answer, once the system wait returned `ready`: a signal of
// those let through that was pending as the wait ended comes first.
WaitResult Answer(int ready, bool closed, const int* let_through, std::size_t count) {
  if (ready < 0) {
    return errno == EINTR ? WaitResult::Interrupted : WaitResult::Closed;
  }
  if (AnyPending(let_through, count)) {
    Deliver(MaskOpening(let_through, count));
    return WaitResult::Interrupted;
  }
  if (ready == 0) {
    return WaitResult::TimedOut;
  }
  return closed ? WaitResult::Closed : WaitResult::Ready;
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
  held.open_writing = MaskOpening(held.writing.data(), held.writing_count);
}

void LetThroughWhileWriting(std::span<const int> signals) {
  for (const int signal_number : signals) {
    if (IsHeld(signal_number) && held.writing_count < kMaxHeld) {
      held.writing[held.writing_count++] = signal_number;
    }
  }
  held.open_writing = MaskOpening(held.writing.data(), held.writing_count);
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
  held.writing_count = 0;
  sigprocmask(SIG_UNBLOCK, &releasing, nullptr);
}

WaitResult WaitForInput(int fd, int timeout_ms) {
  bool closed = false;
  const int ready =
      SystemWait(fd, false, timeout_ms, held.count == 0 ? nullptr : &held.open, closed);
  return Answer(ready, closed, held.numbers.data(), held.count);
}

WaitResult WaitForOutput(int fd, int timeout_ms) {
  bool closed = false;
  // Without signals held the process's own mask: nothing is held back.
  const sigset_t* mask = held.count == 0 ? nullptr : &held.open_writing;
  const int ready = SystemWait(fd, true, timeout_ms, mask, closed);
  return Answer(ready, closed, held.writing.data(), held.writing_count);
}

bool DeliverPendingSignals() {
  if (!HeldSignalPending()) {
    return false;
  }
  Deliver(OpenMask());
  return true;
}

sigset_t MaskWithHeldSignalsOpen() { return OpenMask(); }

void WithSignalBlocked(int signal_number, void (*action)()) {
  const sigset_t previous = BlockSignal(signal_number);
  action();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

long long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zorvik
