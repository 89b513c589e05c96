// The signal tables and handlers of the terminal layer.
#include "terminal/signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "console/console.h"
#include "keyboard/keyboard.h"
#include "terminal/wait.h"

namespace zorvik::terminal_layer {

SignalEvents events;

namespace {

void OnBreak(int) {
  NoteBreak();
  NoteBreakKeystroke();
  events.break_seen = 1;
}
void OnEndingSignal(int signal_number) { events.ending_signal = signal_number; }
void OnStop(int) { events.stop_requested = 1; }
void OnContinue(int) { events.continued = 1; }
void OnResize(int) { events.resized = 1; }

void (*fault_restore)() = nullptr;

// A fault: the terminal given back here and now, then the default action.
void OnFault(int signal_number) {
  const int saved_errno = errno;
  if (fault_restore != nullptr) {
    fault_restore();
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  errno = saved_errno;
  // Blocked while this handler runs: delivered, with the default action, as
  // it returns (a real fault would also come again from the instruction).
  raise(signal_number);
}

struct Handler {
  int signal_number;
  void (*handler)(int);
};

constexpr Handler kHandlers[] = {
    {SIGINT, OnBreak},
    {SIGTSTP, OnStop},
    {SIGCONT, OnContinue},
    {SIGWINCH, OnResize},
};

// The signals, besides the real-time ones, whose default action ends the
// process and which can wait for the main flow. SIGIO is SIGPOLL where it
// ends a process (BSD systems ignore their SIGIO and have no SIGPOLL);
// SIGPWR is ignored by default outside Linux.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1, SIGUSR2,
    SIGPIPE,   SIGPROF, SIGXCPU, SIGVTALRM, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGPWR) && defined(__linux__)
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The faults: raised by the instruction that failed, so they cannot wait.
constexpr int kFaults[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The held signals: those of kHandlers, kEndingSignals and the real-time
// range, which is known only at run time.
struct SignalList {
  std::array<int, 128> numbers{};
  std::size_t count = 0;
  void Add(int signal_number) {
    if (count < numbers.size()) {
      numbers[count++] = signal_number;
    }
  }
};

// A signal the program was started with ignored stays ignored: under nohup
// a hang-up must not end it, nor an interrupt meant for the foreground a
// program started in the background by a shell without job control.
void Install(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the waits must see EINTR
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallHeldHandlers() {
  SignalList held;
  for (const Handler& entry : kHandlers) {
    held.Add(entry.signal_number);
  }
  for (const int signal_number : kEndingSignals) {
    held.Add(signal_number);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    held.Add(signal_number);
  }
#endif
  HoldSignals({held.numbers.data(), held.count});
  // All but SIGTSTP, SIGCONT and SIGWINCH: a program whose output does not
  // move can still be ended, and breaks off.
  SignalList writing;
  writing.Add(SIGINT);
  for (std::size_t i = std::size(kHandlers); i < held.count; ++i) {
    writing.Add(held.numbers[i]);
  }
  LetThroughWhileWriting({writing.numbers.data(), writing.count});
  for (const Handler& entry : kHandlers) {
    Install(entry.signal_number, entry.handler);
  }
  for (std::size_t i = std::size(kHandlers); i < held.count; ++i) {
    Install(held.numbers[i], OnEndingSignal);
  }
}

void InstallFaultHandlers(void (*restore)()) {
  fault_restore = restore;
  for (const int signal_number : kFaults) {
    Install(signal_number, OnFault);
  }
}

void EndBySignal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  DeliverPendingSignals();  // ends the process here
  std::exit(128 + signal_number);
}

}  // namespace zorvik::terminal_layer
