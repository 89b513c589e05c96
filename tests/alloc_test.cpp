// The program allocates no heap memory once it runs: whole dialogue sessions
// with every global allocation function of this process counted.
//
// operator new and new[] (every form) are replaced, and so are malloc,
// calloc, realloc, the aligned forms and free (forwarding to glibc's own
// __libc_ functions), so allocations made by C code or the C++ library
// underneath are seen too. Under AddressSanitizer, which owns malloc, only
// the operator new forms are counted.
//
// Three dialogue sessions, each long enough to convert between every pair of bases,
// scroll the history many times over, edit, refuse keys and go back to the
// bases: keys scripted in memory (the session's bytes put through the
// terminal decoder beforehand), terminal bytes decoded from a pipe, and the
// real terminal display on a pseudo-terminal. The key scripts are built
// before counting starts; counting covers RunProgram from start-up to its
// end (for the terminal session, from the first key request on: start-up
// there belongs to the process). Then the one-shot conversions, for every
// pair of bases: numbers from the command line, and thousands of lines read
// from a file, counted from the start of each run to its end. Then the key
// inspector over the session's bytes and the kitty protocol's forms, once
// writing lines and once drawing on the screen. A sanity test shows that the
// count moves.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dialogue/bases.h"
#include "dialogue/command_line.h"
#include "dialogue/dialogue.h"
#include "dialogue/key_inspector.h"
#include "dialogue/one_shot.h"
#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "keyboard/testing/scripted_source.h"
#include "terminal/inspector_bytes.h"
#include "terminal/key_source.h"
#include "terminal/terminal.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_COUNT_MALLOC 0
#endif
#endif
#ifndef ZORVIK_COUNT_MALLOC
#define ZORVIK_COUNT_MALLOC 1
#endif

namespace {

std::atomic<long> new_calls{0};
std::atomic<long> malloc_calls{0};

void* Allocate(std::size_t size) {
  new_calls.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  new_calls.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0) {
    throw std::bad_alloc();
  }
  return p;
}

}  // namespace

// clang-format off
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try { return Allocate(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try { return Allocate(n); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// clang-format on

#if ZORVIK_COUNT_MALLOC
// glibc lets a program replace malloc when it replaces malloc, free, calloc
// and realloc together; the aligned forms are replaced too so that every
// way to the heap is counted.
extern "C" {
void* __libc_malloc(std::size_t);                 // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t, std::size_t);    // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, std::size_t);         // NOLINT(bugprone-reserved-identifier)
void* __libc_memalign(std::size_t, std::size_t);  // NOLINT(bugprone-reserved-identifier)
void* __libc_valloc(std::size_t);                 // NOLINT(bugprone-reserved-identifier)
void* __libc_pvalloc(std::size_t);                // NOLINT(bugprone-reserved-identifier)
void __libc_free(void*);                          // NOLINT(bugprone-reserved-identifier)

void* malloc(std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = memalign(alignment, n);
  if (p == nullptr) {
    return ENOMEM;
  }
  *out = p;
  return 0;
}
void* valloc(std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_pvalloc(n);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace zorvik {
namespace {

struct Counts {
  long news = 0;
  long mallocs = 0;
};

class Counter {
 public:
  Counter()
      : news_(new_calls.load(std::memory_order_relaxed)),
        mallocs_(malloc_calls.load(std::memory_order_relaxed)) {}
  Counts Since() const {
    return {new_calls.load(std::memory_order_relaxed) - news_,
            malloc_calls.load(std::memory_order_relaxed) - mallocs_};
  }

 private:
  long news_, mallocs_;
};

// Kept where the optimiser cannot see through, so allocations are not elided.
void* volatile sink = nullptr;

TEST(AllocationCounter, CountsEveryWayToTheHeap) {
  const Counter counter;
  auto* one = new int(7);
  sink = one;
  delete one;
  auto block = std::make_unique<std::array<char, 64>[]>(3);
  sink = block.get();
  std::vector<int> numbers(100);
  sink = numbers.data();
  const Counts after_new = counter.Since();
  EXPECT_EQ(after_new.news, 3);
#if ZORVIK_COUNT_MALLOC
  EXPECT_GE(after_new.mallocs, 3) << "operator new goes through malloc";
  void* raw = std::malloc(10);
  sink = raw;
  raw = std::realloc(raw, 1000);
  sink = raw;
  std::free(raw);
  sink = std::calloc(4, 4);
  std::free(sink);
  EXPECT_EQ(counter.Since().mallocs - after_new.mallocs, 3);
#endif
}

// --- The session -------------------------------------------------------------

// Ends and reaps a child process that is still there when a test stops
// early, so that no test leaves one behind.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits up to `seconds` for the child to end; its wait status, or -1
  // after killing a child that did not end (it is reaped either way).
  int Wait(int seconds) {
    int status = -1;
    for (int tries = 0; tries < seconds * 100; ++tries) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }

 private:
  pid_t pid_;
};

// Closes a descriptor when the test is done with it, also on an early stop.
class FdGuard {
 public:
  explicit FdGuard(int fd = -1) : fd_(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() { Close(); }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

// A pipe holding all of bytes, its writing end closed: read to its end, it
// is a piped session. Fails the test when the bytes do not fit.
FdGuard PipeHolding(const std::string& bytes) {
  std::array<int, 2> fds{};
  if (bytes.size() >= 65536u || pipe(fds.data()) != 0) {
    ADD_FAILURE() << "no pipe for the " << bytes.size() << " bytes of the session";
    return FdGuard();
  }
  const FdGuard write_end(fds[1]);
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 17);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return FdGuard(fds[0]);
}

// A number of each base, in the form the user types it.
const char* const kNumbers[][3] = {
    {"b", "101", "11111111111111111111111111111111"},
    {"o", "777", "37777777777"},
    {"h", "ff", "DeadBeef"},
    {"d", "-2147483648", "+99999999999"},
    {"u", "4294967295", "42"},
};

// The session as the terminal sends it: refused keys at both questions,
// every pair of bases with two numbers each, edits, a 33-key entry, grey
// keys, empty Enters back to the bases: 225 history lines, so the area
// scrolls about two hundred times. Ends with x.
std::string SessionBytes() {
  std::string keys;
  for (const auto& from : kNumbers) {
    for (const auto& to : kNumbers) {
      keys += "\x1b[A\x1bOPz9";  // refused at the first question
      keys += from[0];
      keys += "\r";  // refused at the second
      keys += to[0];
      keys += std::string(from[1]) + "\r" + from[2] + "\r\r";  // two numbers, back to the bases
    }
    keys += std::string(from[0]) + "u";
    keys +=
        "12\x7f\x7f"
        "34\x1b[3~\r";  // erased and re-typed; grey Delete refused
    keys +=
        "99\x18"
        "5\r";                                // Ctrl-X clears the entry
    keys += std::string(33, '1') + "\x7f\r";  // the 33rd key is refused
    keys += "\x1b[15;5~\t 7\r";               // Ctrl-F5 and Tab refused, the blank kept
    keys += "\r";
  }
  keys += "x";
  return keys;
}

// The keys as the terminal decoder reads them from the session's bytes, for
// the scripted source. The one place that knows the decoder's interface.
std::vector<Keystroke> DecodedKeystrokes(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<Keystroke> keys;
  // The session holds keys only; a report would be a fault of the script.
  const auto take = [&keys](const DecodedInput& input) {
    EXPECT_EQ(input.kind, InputKind::Key) << "a report among the session's keys";
    keys.push_back(input.key);
  };
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t pushed = 0;
  while (pushed < bytes.size()) {
    const std::size_t taken = decoder.Push(data + pushed, bytes.size() - pushed);
    pushed += taken;
    bool any = false;
    while (const DecodedInput input = decoder.Next()) {
      take(input);
      any = true;
    }
    if (taken == 0 && !any) {
      ADD_FAILURE() << "the decoder takes no more bytes at offset " << pushed;
      break;
    }
  }
  while (const DecodedInput input = decoder.NextForced()) {
    take(input);
  }
  return keys;
}

// The end of any of the sessions: the last lines of the history as they
// must stand (the last entries are unsigned to unsigned).
void ExpectSessionEnded(const Screen& screen) {
  const auto Row = [&screen](int row) {
    const auto& cells = screen.cells[static_cast<std::size_t>(row - 1)];
    return std::string(cells.begin(), cells.end());
  };
  EXPECT_EQ(Row(22), std::string(80, ' ')) << "X at the first question";
  EXPECT_EQ(Row(21), std::string(80, ' ')) << "the empty Enter";
  EXPECT_EQ(Row(20).substr(0, 11), "       7 U ") << Row(20);
  EXPECT_EQ(Row(20).substr(46), "7 U" + std::string(31, ' ')) << Row(20);
  EXPECT_EQ(Row(19).substr(0, 40), "      " + std::string(31, '1') + " U ") << Row(19);
  EXPECT_EQ(Row(23), std::string(80, ' '));
}

TEST(NoAllocation, ScriptedSession) {
  const std::vector<Keystroke> keys = DecodedKeystrokes(SessionBytes());
  ScriptedKeySource source(keys.data(), keys.size());
  ResetKeyboardService();
  AttachKeySource(&source);
  const Counter counter;
  const int exit_code = RunProgram();
  const Counts counts = counter.Since();
  AttachKeySource(nullptr);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(source.delivered(), keys.size()) << "the session ended early";
  ExpectSessionEnded(ConsoleScreen());
  EXPECT_EQ(counts.news, 0) << "operator new during the session";
  EXPECT_EQ(counts.mallocs, 0) << "malloc during the session";
}

TEST(NoAllocation, SessionDecodedFromAPipe) {
  FdGuard read_end = PipeHolding(SessionBytes());
  ASSERT_GE(read_end.get(), 0);
  TerminalKeySource source(read_end.get(), nullptr);
  ResetKeyboardService();
  AttachKeySource(&source);
  const Counter counter;
  const int exit_code = RunProgram();
  const Counts counts = counter.Since();
  AttachKeySource(nullptr);
  read_end.Close();
  EXPECT_EQ(exit_code, 0);
  ExpectSessionEnded(ConsoleScreen());
  EXPECT_EQ(counts.news, 0) << "operator new during the session";
  EXPECT_EQ(counts.mallocs, 0) << "malloc during the session";
}

TEST(NoAllocation, KeyInspector) {
  // Every kind of key the session has, the kitty protocol's forms (with
  // flags 1, and the full report's: text, places, lock bits), the
  // terminal's reports, and bytes of 80h and above, ended by the break.
  std::string bytes = SessionBytes();
  for (int i = 0; i < 20; ++i) {
    bytes += "\x1b[57426u\x1b[27u\x1b[57417u\x1b[120;3u\x1b[?0u\x1b[?62;c\x1b[<0;1;1M\xc3\xa9";
    bytes += "\x1b[97;;97u\x1b[51:35;2;35u\x1b[233::50;;233u\x1b[57406;129;55u\x1b[57441u";
  }
  bytes += "\x1b[99;5u";
  ASSERT_LT(bytes.size(), 65536u) << "the whole script must fit into the pipe";
  // The kitty protocol's Ctrl-C raises SIGINT, as the terminal layer takes it.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = [](int) {
    NoteBreak();
    NoteBreakKeystroke();
  };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
  FdGuard nowhere(open("/dev/null", O_WRONLY));
  ASSERT_GE(nowhere.get(), 0);
  for (const auto& [how, flags] : {std::pair{InspectorOutput::Lines, kDisambiguateEscapeCodes},
                                   std::pair{InspectorOutput::Screen, kDisambiguateEscapeCodes},
                                   std::pair{InspectorOutput::Lines, uint8_t{29}}}) {
    SCOPED_TRACE(how == InspectorOutput::Lines ? "lines" : "screen");
    SCOPED_TRACE(flags);
    FdGuard read_end = PipeHolding(bytes);
    ASSERT_GE(read_end.get(), 0);
    TerminalKeySource source(read_end.get(), nullptr);
    source.SetKeyProtocolOn(true, flags);  // as the terminal layer has it there
    ResetKeyboardService();
    AttachKeySource(&source);
    const Counter counter;
    const int exit_code = RunKeyInspector(&source, how, nowhere.get(), nowhere.get());
    const Counts counts = counter.Since();
    AttachKeySource(nullptr);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(LastKeystrokeRead(), (Keystroke{0, 0})) << "it must have ended at the break";
    EXPECT_EQ(counts.news, 0) << "operator new in the inspector";
    EXPECT_EQ(counts.mallocs, 0) << "malloc in the inspector";
  }
  sigaction(SIGINT, &previous, nullptr);
}

TEST(NoAllocation, SessionOnAPseudoTerminal) {
  const std::string bytes = SessionBytes();
  std::array<int, 2> report{};
  ASSERT_EQ(pipe(report.data()), 0);
  FdGuard report_read(report[0]);
  FdGuard report_write(report[1]);
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program as main() runs it, with the counts sent back on a pipe
    // before the console restores the terminal and ends.
    close(report[0]);
    TerminalKeySource terminal(STDIN_FILENO, HandleTerminalEvents, PlaceTerminalCursor,
                               HandleTerminalReport);
    // Counting starts at the first key request, once the program has taken
    // the terminal over; no heap: the counter lives on this stack.
    std::optional<Counter> counter;
    WatchedKeySource source(terminal, [&counter] {
      if (!counter) {
        counter.emplace();
      }
    });
    AttachKeySource(&source);
    ConnectConsoleToTerminal(&terminal);
    const int exit_code = RunProgram();
    const Counts counts = counter ? counter->Since() : Counts{-1, -1};
    const std::array<long, 3> message = {counts.news, counts.mallocs, exit_code};
    if (write(report[1], message.data(), sizeof message) != sizeof message ||
        write(report[1], &ConsoleScreen(), sizeof(Screen)) != sizeof(Screen)) {
      _exit(3);
    }
    _exit(0);
  }
  ChildGuard running(child);
  FdGuard terminal(master);
  report_write.Close();

  // Type the keys while reading everything the program draws, so that
  // neither side blocks on a full buffer. Typing starts once the first
  // question is drawn: before the program has set raw mode, the terminal's
  // line editing would still act on the keys (7Fh would erase in the kernel).
  // The terminal answers the key protocol's query as kitty does, so the
  // session runs with the protocol on.
  std::size_t typed = 0;
  std::string shown;
  bool started = false;
  int answered = 0;
  for (;;) {
    std::array<pollfd, 1> wait{};
    wait[0].fd = master;
    const bool more = started && typed < bytes.size();
    wait[0].events = static_cast<short>(POLLIN | (more ? POLLOUT : 0));
    if (poll(wait.data(), 1, 10000) <= 0) {
      break;  // nothing for ten seconds: the program is stuck
    }
    if ((wait[0].revents & POLLIN) != 0) {
      std::array<char, 4096> buffer{};
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) {
        break;  // the program has ended (EIO once the slave side closes)
      }
      shown.append(buffer.data(), static_cast<std::size_t>(n));
      // Answered as kitty does: the query with flags 0, the query after the
      // push with the flags pushed.
      constexpr std::array<std::string_view, 2> kQueries = {"\x1b[?u\x1b[c",
                                                            "\x1b[>31u\x1b[?u\x1b[c"};
      constexpr std::array<std::string_view, 2> kAnswers = {"\x1b[?0u\x1b[?62;c",
                                                            "\x1b[?31u\x1b[?62;c"};
      while (answered < 2 && shown.find(kQueries[answered]) != std::string::npos) {
        const std::string_view answer = kAnswers[answered];
        if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
          break;
        }
        ++answered;
      }
      started = started || shown.find("<X>=exit") != std::string::npos;
    } else if ((wait[0].revents & POLLOUT) != 0) {
      // Never split an escape sequence: on a terminal a pause inside one
      // could let the short wait for the rest of it run out.
      std::size_t chunk = std::min<std::size_t>(64, bytes.size() - typed);
      while (typed + chunk < bytes.size() && chunk > 1 && bytes[typed + chunk] != '\x1b' &&
             bytes[typed + chunk - 1] != '\r') {
        --chunk;
      }
      const ssize_t n = write(master, bytes.data() + typed, chunk);
      if (n > 0) {
        typed += static_cast<std::size_t>(n);
      }
    } else {
      break;
    }
  }
  const int status = running.Wait(10);
  ASSERT_NE(status, -1) << "the program did not end; typed " << typed << " of " << bytes.size();
  terminal.Close();
  std::array<long, 3> message{-1, -1, -1};
  const ssize_t got = read(report_read.get(), message.data(), sizeof message);
  Screen screen;
  const ssize_t got_screen = read(report_read.get(), &screen, sizeof screen);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof message)) << "the program did not report";
  ASSERT_EQ(got_screen, static_cast<ssize_t>(sizeof screen));
  ExpectSessionEnded(screen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(typed, bytes.size());
  EXPECT_GT(shown.size(), 1000u) << "the display drew nothing";
  EXPECT_NE(shown.find("\x1b[>31u"), std::string::npos) << "the key protocol was not turned on";
  EXPECT_EQ(answered, 2) << "the queries were not both answered";
  EXPECT_EQ(message[2], 0) << "exit code";
  EXPECT_EQ(message[0], 0) << "operator new during the session";
  EXPECT_EQ(message[1], 0) << "malloc during the session";
}

// --- One-shot conversions ------------------------------------------------------

// A file of the given bytes, already removed from its folder, read from the
// start.
int FileOf(const std::string& bytes) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "/tmp/zorvik-alloc-XXXXXX");
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return -1;
  }
  unlink(name.data());
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

TEST(NoAllocation, OneShotConversions) {
  // Every typed form from the session, on lines ended by LF and CR LF, the
  // last one without.
  std::string lines;
  std::vector<std::string> numbers;
  for (int round = 0; round < 400; ++round) {
    for (const auto& number : kNumbers) {
      lines += std::string(number[1]) + (round % 2 == 0 ? "\n" : "\r\n");
      lines += std::string(number[2]) + "\n";
      numbers.emplace_back(number[1]);
    }
  }
  lines += "7";
  const int output = open("/dev/null", O_WRONLY);
  const int error = open("/dev/null", O_WRONLY);
  ASSERT_GE(output, 0);
  ASSERT_GE(error, 0);
  for (const BaseRow& from : kBases) {
    for (const BaseRow& to : kBases) {
      const std::string from_word(from.words[0]);
      const std::string to_word(to.words[1]);
      SCOPED_TRACE(from_word);
      SCOPED_TRACE(to_word);
      std::vector<const char*> argv = {"zorvik", "-f", from_word.c_str(), "-t", to_word.c_str()};
      const int options = static_cast<int>(argv.size());
      for (const std::string& number : numbers) {
        argv.push_back(number.c_str());
      }
      argv.push_back(nullptr);
      const int input = FileOf(lines);
      ASSERT_GE(input, 0);

      const Counter counter;
      const CommandLine from_input = ReadCommandLine(options, argv.data());
      const int input_status =
          RunConversions(from_input, options, argv.data(), input, output, error);
      const int argc = static_cast<int>(argv.size()) - 1;
      const CommandLine from_arguments = ReadCommandLine(argc, argv.data());
      const int arguments_status =
          RunConversions(from_arguments, argc, argv.data(), input, output, error);
      const Counts counts = counter.Since();
      close(input);

      EXPECT_EQ(from_input.mode, ProgramMode::Convert);
      EXPECT_EQ(from_arguments.number_count, static_cast<int>(numbers.size()));
      EXPECT_EQ(input_status, 0);
      EXPECT_EQ(arguments_status, 0);
      EXPECT_EQ(counts.news, 0) << "operator new during one-shot conversions";
      EXPECT_EQ(counts.mallocs, 0) << "malloc during one-shot conversions";
    }
  }
  close(output);
  close(error);
}

}  // namespace
}  // namespace zorvik
