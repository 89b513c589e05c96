// Writing to a file descriptor, and what the program says and exits with
// when that fails. No heap.
//
// Exit codes: 0 done (also after the end of input), kExitFailure when the
// terminal cannot show the screen or reading or writing failed,
// kExitUsage for a wrong argument or number, 255 after a break in the
// dialogue.
#ifndef ZORVIK_TERMINAL_OUTPUT_H_
#define ZORVIK_TERMINAL_OUTPUT_H_

#include <string_view>

namespace zorvik {

inline constexpr int kExitFailure = 1;  // the terminal, or input or output, failed
inline constexpr int kExitUsage = 2;    // a wrong argument or number

// Writes all of bytes to fd, again after an interruption by a signal.
// False when writing failed (errno tells why); a write that takes nothing
// (returns 0) counts as failed.
bool WriteAll(int fd, std::string_view bytes);

// "zorvik: <what>: <the reason saved_errno gives>" and a line feed to the
// descriptor error (what it cannot take is lost). Returns kExitFailure.
int ReportFailure(int error, std::string_view what, int saved_errno);

// After a WriteAll to standard output failed: "zorvik: cannot write to
// standard output: " and the reason (errno) to error. Returns kExitFailure.
int ReportWriteFailure(int error);

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_OUTPUT_H_
