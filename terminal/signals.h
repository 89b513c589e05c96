// The terminal layer's signals: which the program handles and how, the
// flags their handlers set for the main flow, and the fault path. Part of
// the terminal layer (terminal/terminal.h says what each signal does to the
// program); no heap, and the handlers are async-signal-safe.
//
// The signals, by what becomes of them:
// - Held (terminal/wait.h: delivered only while the program waits), their
//   handlers only setting flags: SIGINT (the break: NoteBreak and
//   NoteBreakKeystroke), SIGTSTP, SIGCONT, SIGWINCH, and the ending signals
//   SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGPROF,
//   SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPOLL (SIGIO) where it ends a process,
//   SIGPWR and SIGSTKFLT on Linux, SIGLOST where there is one, and the
//   real-time signals SIGRTMIN to SIGRTMAX.
// - Faults: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, and
//   SIGEMT where there is one, which come from the instruction that failed
//   and cannot wait: their handler gives the terminal back at once with
//   the layer's async-signal-safe restore, then raises the signal again
//   with its default action.
// A signal the program was started with ignored stays ignored (nohup), and
// a signal whose default action is to be ignored (SIGCHLD, SIGURG) is left
// alone.
#ifndef ZORVIK_TERMINAL_SIGNALS_H_
#define ZORVIK_TERMINAL_SIGNALS_H_

#include <csignal>

namespace zorvik::terminal_layer {

// Set by the handlers, acted on in the main flow.
struct SignalEvents {
  volatile std::sig_atomic_t ending_signal = 0;  // the number of the last ending signal
  volatile std::sig_atomic_t break_seen = 0;     // a SIGINT came: the program ends soon
  volatile std::sig_atomic_t stop_requested = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t resized = 0;
};

extern SignalEvents events;

// Holds the held signals and installs their handlers. The ending ones and
// SIGINT are let through while the program waits for its output too.
void InstallHeldHandlers();

// Installs the faults' handler, which calls restore (async-signal-safe
// calls only) before the default action.
void InstallFaultHandlers(void (*restore)());

// Ends the process by this signal, with its default action.
[[noreturn]] void EndBySignal(int signal_number);

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_SIGNALS_H_
