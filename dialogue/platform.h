// What the dialogue needs of the platform it runs on: writing bytes to an
// output, the report of a failure, and the exit codes. dialogue/ declares
// it; each platform (terminal/, web/, windows/) defines WriteAll once, in
// its own folder, and the two failure reports there too unless it takes the
// shared ones (below); nothing else of it is platform code.
//
// Outputs are named by the C runtime's descriptor numbers, as the program's
// callers pass them: 1 standard output, 2 standard error (or a descriptor a
// test made). A platform with handles of its own maps the number to one
// (Windows needs not: the C runtime's _write takes the number); a number
// it cannot map is an output that fails. No heap, no exceptions: results are
// returned, and a failure leaves its reason in errno for the report.
//
// The failure reports are the same text everywhere; dialogue/failure_report.cpp
// (target failure_report) writes them through the platform's WriteAll with
// the C library's strerror, for a platform that keeps errno. A platform
// whose failures errno does not describe defines them itself.
//
// Exit codes: 0 done (also after the end of input), kExitFailure when the
// screen cannot be shown or reading or writing failed, kExitUsage for a
// wrong argument or number, 255 after a break in the dialogue
// (console/console.h).
#ifndef ZORVIK_DIALOGUE_PLATFORM_H_
#define ZORVIK_DIALOGUE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {

inline constexpr int kExitFailure = 1;  // the screen, or input or output, failed
inline constexpr int kExitUsage = 2;    // a wrong argument or number

enum class WriteResult : uint8_t {
  Written,  // every byte
  Failed,   // the write failed; errno says why
  Closed,   // nobody reads any more (EPIPE); where there are signals, SIGPIPE was raised too
  Stopped,  // the output took nothing for a while and the platform gave up waiting
};

// Writes all of bytes to fd, in as many writes as it takes; an interrupted
// write is no failure. With progress, *progress grows by the bytes each
// write took as they are taken (so that a caller that ends the program
// while writing knows what is out already). A write that takes nothing
// counts as failed. A platform may change the bytes on the way (a Windows
// program ends text lines with CR LF); progress counts bytes of `bytes`.
// Defined by the platform.
WriteResult WriteAll(int fd, std::string_view bytes, std::size_t* progress = nullptr);

// "zorvik: <what>: <the reason saved_errno gives>" and a line feed to the
// output error (what it cannot take is lost). Returns kExitFailure.
int ReportFailure(int error, std::string_view what, int saved_errno);

// After a WriteAll to standard output failed: "zorvik: cannot write to
// standard output: " and the reason (errno) to error. Returns kExitFailure.
int ReportWriteFailure(int error);

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_PLATFORM_H_
