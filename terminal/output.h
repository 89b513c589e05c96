// Writing to a file descriptor on a Unix system: the terminal layer's
// WriteAll (dialogue/platform.h, where the exit codes and the failure
// reports are too), and the waits around it. No heap.
//
// A write never blocks where signals cannot reach the program: while the
// file takes nothing the program waits for it in WaitForOutput
// (terminal/wait.h), where the signals that end the program are let
// through, and after each such signal the wait hook decides how long the
// write goes on waiting. The bytes go to a terminal or a pipe through a
// description of the program's own that does not block, the same file
// opened again, never through the one shared with the shell (output.cpp
// says why); to a socket without waiting. A terminal or pipe that cannot
// be opened again (an anonymous pipe where there is no /proc/self/fd) is
// written only once poll says it takes more, a pipe PIPE_BUF bytes at a
// time, which it then takes without blocking. Regular files are written
// as they are.
#ifndef ZORVIK_TERMINAL_OUTPUT_H_
#define ZORVIK_TERMINAL_OUTPUT_H_

#include <string_view>

#include "dialogue/platform.h"  // IWYU pragma: export

namespace zorvik {

// WriteAll (dialogue/platform.h) here: a signal that interrupts a write is
// no failure; Stopped when the file took nothing for as long as the wait
// hook below allowed; Closed with SIGPIPE raised.

// The hook a write asks how long, at most, it may still wait for its file
// to take more, counted from then: before it first waits, and after each
// signal let through in the wait. It answers kWaitForever
// (terminal/wait.h) or milliseconds (0: not at all), and may end the
// program. Once that time has passed, what is left of the bytes is dropped
// (Stopped), and later writes no longer wait at all. A terminal, where the
// program's process group has it in the foreground, also has what it
// queued and did not send discarded then (tcflush, TCOFLUSH), so that
// what the program writes next (the bytes that give the terminal back)
// is taken and comes next; a write the terminal had taken nothing of is
// then tried once more, and is Written if it all goes then. nullptr (the
// default): a write waits as long as it takes, on the descriptor as it is,
// as for a program that lets no signal through while it writes. Setting a
// hook starts afresh: writes wait again after an earlier one was Stopped.
void SetWriteWaitHook(int (*wait_limit)());

// True once a write was Stopped: the file did not take what the program
// wrote, so waiting for it to drain (TCSADRAIN) could wait for ever.
bool OutputDropped();

// Writes what fd takes at once and drops the rest: for a fault's handler.
// A terminal that takes nothing more at once (where the program has it in
// the foreground) first has what it queued and did not send discarded, once,
// as when a write is given up above. Async-signal-safe.
void WriteWithoutWaiting(int fd, std::string_view bytes);

// Forgets the description of its own the program made for fd, before fd is
// closed.
void ForgetOutput(int fd);

// The ways a terminal or pipe is opened again, tried in this order.
inline constexpr unsigned kReopenProcSelfFd = 1;    // /proc/self/fd/N
inline constexpr unsigned kReopenTerminalName = 2;  // a terminal by its name (ttyname_r)
inline constexpr unsigned kReopenDevFd = 4;         // /dev/fd/N, where it opens the file
inline constexpr unsigned kReopenAllWays = 7;

// For tests: only these ways from now on (kReopenAllWays at first), as on a
// system that has no others; for descriptors first written to, or
// forgotten (ForgetOutput), afterwards.
void SetReopenWaysForTesting(unsigned ways);

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_OUTPUT_H_
