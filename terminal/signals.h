// The terminal layer's signals: which the program handles and how, the
// flags their handlers set for the main flow, and the fault path. No heap,
// and the handlers are async-signal-safe.
//
// A signal the program was started with ignored stays ignored (nohup), and
// one whose default action is to be ignored (SIGCHLD, SIGURG) is left
// alone. Every other signal whose default action ends the process ends it
// with the terminal given back. By what becomes of them:
// - Held (terminal/wait.h: delivered only while the program waits, so that
//   no handler interrupts a change of the screen), their handlers only
//   setting flags that HandleTerminalEvents acts on in the main flow:
//   - SIGINT: the break (NoteBreak and NoteBreakKeystroke);
//   - SIGTSTP: the suspend; SIGCONT after a stop from elsewhere: the
//     terminal taken again and repainted;
//   - SIGWINCH: a full repaint from memory, or below 80x24 a one-line
//     notice of the size needed while the dialogue goes on, and a repaint
//     once the terminal is large enough again;
//   - the ending signals SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
//     SIGUSR2, SIGPIPE, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPOLL
//     (SIGIO) where it ends a process, SIGPWR and SIGSTKFLT on Linux,
//     SIGLOST where there is one, and the real-time signals SIGRTMIN to
//     SIGRTMAX: the terminal given back, the final text written where
//     standard output is not a terminal, and the signal raised again with
//     its default action, so the parent sees the program ended by it
//     (shell status 128 + its number). SIGPIPE and SIGXFSZ raised by a
//     write of the program's own (the final text to a closed pipe or past
//     a file size limit) make that write fail, and end the program once
//     the terminal is given back.
// - Faults: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, and
//   SIGEMT where there is one, which come from the instruction that failed
//   and cannot wait: their handler gives the terminal back at once, in raw
//   (foreground) phase, with the layer's async-signal-safe restore (the
//   bytes that leave the screen made at the start), then raises the signal
//   again with its default action (a core dump where the system makes one).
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
