// Tests of the terminal layer's writes: the description shared with the
// shell never made non-blocking, whichever way the file is opened again,
// and a pipe that cannot be opened again still waited for where signals
// reach the program.
#include "terminal/output.h"

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "terminal/wait.h"

namespace zorvik {
namespace {

int WaitAsLongAsItTakes() { return kWaitForever; }

bool Blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// The descriptor the next open gets.
int LowestFree() {
  const int fd = dup(STDIN_FILENO);
  close(fd);
  return fd;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// Reads what fd has now, up to its end or nothing more for a moment.
std::string Drain(int fd, size_t want) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Fills the pipe whose writing end is fd, through a description of the
// test's own, so that fd's stays blocking; how many bytes it took.
size_t Fill(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(own, 0);
  const char block[4096] = {};
  size_t filled = 0;
  for (ssize_t n = 0; (n = write(own, block, sizeof block)) > 0;) {
    filled += static_cast<size_t>(n);
  }
  close(own);
  return filled;
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~Pipe() {
    ForgetOutput(ends_[1]);
    close(ends_[0]);
    close(ends_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

TEST(OwnDescription, TheSharedOneStaysBlockingWhicheverWay) {
  SetWriteWaitHook(WaitAsLongAsItTakes);
  const struct {
    const char* name;
    unsigned ways;
    bool on_terminal;
    bool own;  // a description of its own is made
  } cases[] = {
      {"/proc/self/fd, a pipe", kReopenProcSelfFd, false, true},
      {"/proc/self/fd, a terminal", kReopenProcSelfFd, true, true},
      {"the terminal's name", kReopenTerminalName, true, true},
      {"the terminal's name, a pipe: none", kReopenTerminalName, false, false},
      {"/dev/fd, a pipe", kReopenDevFd, false, true},
      {"no way, a pipe", 0, false, false},
      {"no way, a terminal", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetReopenWaysForTesting(c.ways);
    int reader = -1;
    int writer = -1;
    int fds[2];
    if (c.on_terminal) {
      ASSERT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
      termios settings{};
      ASSERT_EQ(tcgetattr(fds[1], &settings), 0);
      cfmakeraw(&settings);
      ASSERT_EQ(tcsetattr(fds[1], TCSANOW, &settings), 0);
    } else {
      ASSERT_EQ(pipe(fds), 0);
    }
    reader = fds[0];
    writer = fds[1];
    const int next = LowestFree();
    EXPECT_EQ(WriteAll(writer, "hello"), WriteResult::Written);
    EXPECT_EQ(IsOpen(next), c.own) << "a description of its own";
    EXPECT_TRUE(Blocking(writer)) << "the shared description made non-blocking";
    EXPECT_EQ(Drain(reader, 5), "hello");
    ForgetOutput(writer);
    EXPECT_FALSE(c.own && IsOpen(next)) << "forgotten, and closed";
    close(reader);
    close(writer);
  }
  SetReopenWaysForTesting(kReopenAllWays);
  SetWriteWaitHook(nullptr);
}

// Where the pipe cannot be opened again, as on a system without
// /proc/self/fd, and where it can.
class FullPipe : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { SetReopenWaysForTesting(GetParam()); }
  void TearDown() override {
    SetWriteWaitHook(nullptr);
    SetReopenWaysForTesting(kReopenAllWays);
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, FullPipe, ::testing::Values(kReopenAllWays, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return info.param == 0 ? std::string("NoOwnDescription")
                                                  : std::string("OwnDescription");
                         });

volatile std::sig_atomic_t signal_came = 0;
void NoteSignal(int) { signal_came = 1; }
int UntilTheSignal() { return signal_came != 0 ? 0 : kWaitForever; }

TEST_P(FullPipe, ASignalReachesTheWriteThatWaits) {
  // Nobody reads: the write waits, with SIGUSR1 let through meanwhile; its
  // handler makes the hook say "no longer". A write blocked in write(2)
  // would never see it.
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  const int held[] = {SIGUSR1};
  HoldSignals(held);
  LetThroughWhileWriting(held);
  signal_came = 0;

  Pipe pipe;
  SetWriteWaitHook(UntilTheSignal);
  ASSERT_EQ(WriteAll(pipe.writer(), "x"), WriteResult::Written);
  Fill(pipe.writer());
  // Held, it stays pending until the write waits, whenever it is sent.
  ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR1), 0);
  const std::string bytes(100000, 'y');
  EXPECT_EQ(WriteAll(pipe.writer(), bytes), WriteResult::Stopped);
  EXPECT_EQ(signal_came, 1);
  EXPECT_TRUE(OutputDropped());
  EXPECT_TRUE(Blocking(pipe.writer()));
  // A fault's handler's write, to the pipe still full, returns too.
  WriteWithoutWaiting(pipe.writer(), bytes);

  ReleaseHeldSignals();
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST_P(FullPipe, TheWriteGoesOnAsTheReaderTakes) {
  // Everything arrives, in order, in writes that never block the program
  // for longer than the reader takes.
  Pipe pipe;
  SetWriteWaitHook(WaitAsLongAsItTakes);
  ASSERT_EQ(WriteAll(pipe.writer(), "x"), WriteResult::Written);
  const size_t before = 1 + Fill(pipe.writer());
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) {
    bytes += std::to_string(i) + ' ';
  }
  std::string got;
  std::thread reader([&] { got = Drain(pipe.reader(), before + bytes.size()); });
  EXPECT_EQ(WriteAll(pipe.writer(), bytes), WriteResult::Written);
  EXPECT_TRUE(Blocking(pipe.writer()));
  reader.join();
  ASSERT_EQ(got.size(), before + bytes.size());
  EXPECT_EQ(got.substr(before), bytes);
}

}  // namespace
}  // namespace zorvik
