// Job control for the terminal layer: whose the terminal is, waiting for the
// foreground, taking the terminal into raw mode and giving it back, and the
// suspend. Part of the terminal layer: terminal/internal/layer.h has the
// phase diagram these moves walk.
#ifndef ZORVIK_TERMINAL_JOB_CONTROL_H_
#define ZORVIK_TERMINAL_JOB_CONTROL_H_

#include "terminal/internal/layer.h"

namespace zorvik::terminal_layer {

// Whether this process's group owns the terminal (standard output's when
// that is a terminal, else standard input's). A program continued in the
// background must leave the terminal to whoever has it: changing its
// settings from there would stop the program again (SIGTTOU). A terminal
// that is not the program's controlling terminal has no foreground to wait
// for (tcgetpgrp fails): it counts as the program's own. Async-signal-safe.
bool InForeground();

// The stop of a job that must wait for the foreground, without losing a
// continue. Makes SIGTTOU pending first (its action should be the default
// one, which stops the process), then asks keep_running:
// - true: the stop is dropped and StopUnless returns true at once, the held
//   signals still pending;
// - false: the stop and the pending held signals are delivered, and the
//   process stops here until it is continued. A SIGCONT sent after the stop
//   was made pending, even before keep_running answered, cancels it, so a
//   continue that comes between the question and the stop is never lost.
//   (Only a continue: whatever changes keep_running's answer without a
//   SIGCONT after it is seen only when the process is continued.)
//   Returns false; the caller asks again. The stop is dropped by the system
//   when SIGTTOU is ignored or the process group is orphaned: the caller
//   tells that case by its SIGCONT handler not having run.
bool StopUnless(bool (*keep_running)());

// Into raw mode, once in the foreground: the one way into Phase::Raw.
// Whatever the program sets up on the terminal it owns goes here, after
// the settings (the key protocol pushed where the terminal has it); the
// caller repaints. The settings to give back are read the first time, in
// the foreground (from the background they would be the shell's). False,
// the terminal left alone, when the program cannot wait for the foreground
// (an orphaned process group, SIGTTOU ignored): the program goes on
// without taking the terminal.
bool TakeTerminal();

// Leaves the terminal as it was found (but for what the screen shows) and
// moves to `next`: the one way out of Phase::Raw. Whatever the program set
// up on the terminal is undone here, in the order of GiveBackInOrder
// (terminal/internal/give_back.h). From the background only the key
// protocol is popped: the shell restored its own settings when the job
// stopped, but no shell undoes the protocol.
void GiveTerminalBack(Phase next);

// Ctrl-Z: the answer to the query awaited, typed-ahead input dropped, the
// terminal given back with the cursor below the screen, the process
// stopped; when continued, the terminal taken again (waiting in the
// background until fg). The caller repaints.
void Suspend();

// A SIGCONT after a stop from elsewhere: continued in the background the
// program lets go of the key protocol; then it takes the terminal again
// (waiting for the foreground). The caller repaints.
void Continued();

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_JOB_CONTROL_H_
