// Waiting, and the signals that may come meanwhile: the one place where the
// program sleeps and the one place that opens the signal mask.
//
// The program's signal handlers only set flags; the main flow acts on them.
// So that no signal slips in between looking at the flags and going to
// sleep, the signals the program handles are held: blocked everywhere except
// inside WaitForInput, which opens them atomically with the wait, and inside
// DeliverPendingSignals and StopUnless (terminal/job_control.h). A held
// signal that comes while the
// program works stays pending and runs its handler at the next of those.
// Inside those calls the mask is the process's own with the held signals
// taken out: signals that are not held stay as the process has them. For
// WaitForInput that is the mask as it stood at the last HoldSignals (a
// program that blocks other signals later calls HoldSignals again, even
// with nothing new to hold); the other two look at the mask as it is.
//
// The wait is ppoll where the C library has it and POSIX pselect elsewhere
// (chosen when the build is configured; ZORVIK_PORTABLE_WAIT forces
// pselect). The two answer alike; pselect cannot wait on a descriptor of
// FD_SETSIZE or more and reports it Closed. Everything else here is
// POSIX.1-2017. Single-threaded use only; no heap.
#ifndef ZORVIK_TERMINAL_WAIT_H_
#define ZORVIK_TERMINAL_WAIT_H_

#include <csignal>
#include <cstdint>
#include <span>

namespace zorvik {

enum class WaitResult : uint8_t {
  Ready,        // a read (a write) will not block, or an error for it to tell
  TimedOut,     // the time ran out with nothing to read
  Interrupted,  // a held signal's handler ran; the caller looks at its flags
  Closed,       // the descriptor cannot be waited on (not open, or out of the wait's range)
};

// timeout_ms for a wait without a time limit.
inline constexpr int kWaitForever = -1;

// From now on these signals are held (blocked outside the calls below), in
// addition to those held before. Up to 128 different signals (enough for
// every signal of a system, real-time ones included); any beyond are left as
// they are.
void HoldSignals(std::span<const int> signals);

// Of the held signals, these are let through while waiting for output too
// (WaitForOutput); the others stay pending until the next wait for input.
// Signals not held are left out.
void LetThroughWhileWriting(std::span<const int> signals);

// Gives every held signal back to the mask the process had before the first
// HoldSignals and forgets them (for tests, which hold signals of their own).
void ReleaseHeldSignals();

// Waits until fd has something to read or timeout_ms milliseconds have
// passed (kWaitForever: no limit), with the held signals open meanwhile.
// A held signal that was pending when the wait ended (input was ready at
// once, or the time ran out just then) is delivered before returning, and
// the result is Interrupted: with input that never pauses, such as a pipe,
// its handler would otherwise wait for ever. A signal that is not held and
// interrupts the wait gives Interrupted as well.
WaitResult WaitForInput(int fd, int timeout_ms);

// As WaitForInput, for when fd can take output, with only the held signals
// of LetThroughWhileWriting open meanwhile: a program whose output does not
// move is not stopped, suspended or repainted there, but it can be ended.
WaitResult WaitForOutput(int fd, int timeout_ms);

// Runs now the handlers (or default actions: a stop, an end) of the held
// signals that are pending, by opening the mask for a moment. True when one
// was pending. With none pending it changes nothing.
bool DeliverPendingSignals();

// The process's signal mask as it is now, with the held signals taken out:
// the mask to stop or deliver signals with.
sigset_t MaskWithHeldSignalsOpen();

// Blocks one more signal; returns the mask as it was before.
sigset_t BlockSignal(int signal_number);

// CLOCK_MONOTONIC in milliseconds: the clock the deadlines of the waits are
// counted on.
long long NowMilliseconds();

// Runs action with signal_number blocked as well, then puts the mask back
// as it was: for a step that must not be stopped or interrupted by that one
// signal (a write to the terminal from the background, with SIGTTOU).
void WithSignalBlocked(int signal_number, void (*action)());

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_WAIT_H_
