// Tests of the terminal key source over a pipe and over a pseudo-terminal.
#include "keyboard/terminal_source.h"

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/input_wait.h"

namespace zorvik {
namespace {

constexpr Keystroke kEscape{0x1B, 0x01};
constexpr Keystroke kEnter{0x0D, 0x1C};

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string Show(SourceResult result, Keystroke key) {
  char text[32];
  switch (result) {
    case SourceResult::Key:
      std::snprintf(text, sizeof text, "%02X/%02X", key.character, key.scan_code);
      return text;
    case SourceResult::Interrupted:
      return "interrupted";
    case SourceResult::End:
      return "end";
  }
  return "?";
}

std::string Next(TerminalKeySource& source) {
  Keystroke key;
  const SourceResult result = source.NextKeystroke(key);
  return Show(result, key);
}

std::string Text(Keystroke key) { return Show(SourceResult::Key, key); }

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) {
      close(fds_[1]);
    }
  }
  void CloseWriter() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipeTest, DeliversKeysThenEndForEver) {
  WriteAll(fds_[1], "ab\x1b[A\r\n5");
  CloseWriter();
  TerminalKeySource source(fds_[0], nullptr);
  const std::vector<std::string> expected = {"61/1E", "62/30", "E0/48", Text(kEnter),
                                             "35/06", "end",   "end"};
  for (const std::string& want : expected) {
    EXPECT_EQ(Next(source), want);
  }
}

TEST_F(PipeTest, EscapeAtEndOfInputIsEscape) {
  WriteAll(fds_[1], "x\x1b");
  CloseWriter();
  TerminalKeySource source(fds_[0], nullptr);
  EXPECT_EQ(Next(source), "78/2D");
  EXPECT_EQ(Next(source), Text(kEscape));
  EXPECT_EQ(Next(source), "end");
}

TEST_F(PipeTest, PipeWaitsForTheByteAfterEscapeWithoutTimer) {
  WriteAll(fds_[1], "\x1b");
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteAll(fds_[1], "x\r");
  });
  TerminalKeySource source(fds_[0], nullptr);
  EXPECT_EQ(Next(source), "00/2D") << "ESC x in a pipe is Alt-X, however slow";
  writer.join();
  EXPECT_EQ(Next(source), Text(kEnter));
  WriteAll(fds_[1], "\n7");
  EXPECT_EQ(Next(source), "37/08") << "the LF of a split CR LF must be swallowed";
}

int interruptions = 0;
void CountInterruption() { ++interruptions; }
void IgnoreSignal(int) {}

// SIGUSR1 caught, and held as the console holds its signals: delivered only
// inside the wait. Both undone at the end of a test.
class CaughtAndHeld {
 public:
  CaughtAndHeld() {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_action_);
    constexpr int kHeld[] = {SIGUSR1};
    HoldSignals(kHeld);
  }
  ~CaughtAndHeld() {
    ReleaseHeldSignals();
    sigaction(SIGUSR1, &old_action_, nullptr);
  }

 private:
  struct sigaction old_action_ {};
};

TEST_F(PipeTest, SignalDuringWaitIsReportedAsInterrupted) {
  const CaughtAndHeld signal;
  interruptions = 0;
  const pthread_t waiter = pthread_self();
  std::thread signaller([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(waiter, SIGUSR1);
  });
  TerminalKeySource source(fds_[0], CountInterruption);
  EXPECT_EQ(Next(source), "interrupted");
  EXPECT_EQ(interruptions, 1);
  signaller.join();
  WriteAll(fds_[1], "q");
  EXPECT_EQ(Next(source), "71/10");
}

TEST_F(PipeTest, SignalPendingWhileInputIsReadyIsNotLost) {
  // The signal comes while blocked and input is already waiting, so the wait
  // returns at once: the handler must still run, before the input is read.
  const CaughtAndHeld signal;
  WriteAll(fds_[1], "q");
  CloseWriter();
  ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR1), 0);
  interruptions = 0;
  TerminalKeySource source(fds_[0], CountInterruption);
  EXPECT_EQ(Next(source), "interrupted");
  EXPECT_EQ(interruptions, 1);
  EXPECT_EQ(Next(source), "71/10");
  EXPECT_EQ(Next(source), "end");
  EXPECT_EQ(interruptions, 1);
}

int waits = 0;
void CountWait() { ++waits; }

TEST_F(PipeTest, BeforeWaitRunsBeforeEachWaitOnly) {
  // Called before every wait for bytes, and not while decoded keys remain.
  waits = 0;
  TerminalKeySource source(fds_[0], nullptr, CountWait);
  WriteAll(fds_[1], "ab");
  EXPECT_EQ(Next(source), "61/1E");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(Next(source), "62/30");
  EXPECT_EQ(waits, 1);
  CloseWriter();
  EXPECT_EQ(Next(source), "end");
  EXPECT_EQ(waits, 2);
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    cfmakeraw(&settings);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    if (master_ >= 0) {
      close(master_);
    }
    close(slave_);
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PtyTest, LoneEscapeResolvesAfterAShortWait) {
  TerminalKeySource source(slave_, nullptr);
  WriteAll(master_, "\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Next(source), Text(kEscape));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeWaitMilliseconds - 5));

  WriteAll(master_, "\x1bx\x1b[1;5A\x1b[");
  EXPECT_EQ(Next(source), "00/2D");
  EXPECT_EQ(Next(source), "E0/8D");
  EXPECT_EQ(Next(source), "00/1A") << "ESC [ alone is Alt-[ once the wait runs out";
}

// Writes the pieces to fd one by one, gap apart, starting gap after the call.
std::thread WritePiecesApart(int fd, std::vector<std::string> pieces,
                             std::chrono::milliseconds gap) {
  return std::thread([fd, pieces = std::move(pieces), gap] {
    for (const std::string& piece : pieces) {
      std::this_thread::sleep_for(gap);
      WriteAll(fd, piece);
    }
  });
}

TEST_F(PtyTest, SequenceSplitWithinTheWaitIsJoined) {
  // ESC now and the rest of Up 10 ms later, well inside the wait: one Up,
  // not Escape, '[' and 'A'. The 'z' after it shows nothing else is queued.
  TerminalKeySource source(slave_, nullptr);
  WriteAll(master_, "\x1b");
  std::thread writer = WritePiecesApart(master_, {"[A", "z"}, std::chrono::milliseconds(10));
  EXPECT_EQ(Next(source), "E0/48");
  EXPECT_EQ(Next(source), "7A/2C");
  writer.join();
}

TEST_F(PtyTest, WaitStartsAgainWithEachPieceOfASequence) {
  // Ctrl-Up in six pieces 15 ms apart: each piece comes within the wait
  // after the one before, though the whole takes about twice the wait.
  static_assert(5 * 15 > kEscapeWaitMilliseconds, "the pieces must outlast one wait");
  TerminalKeySource source(slave_, nullptr);
  WriteAll(master_, "\x1b");
  std::thread writer =
      WritePiecesApart(master_, {"[", "1", ";", "5", "A", "z"}, std::chrono::milliseconds(15));
  EXPECT_EQ(Next(source), "E0/8D");
  EXPECT_EQ(Next(source), "7A/2C");
  writer.join();
}

TEST_F(PtyTest, HangUpEndsTheInput) {
  TerminalKeySource source(slave_, nullptr);
  WriteAll(master_, "z");
  EXPECT_EQ(Next(source), "7A/2C");
  close(master_);
  master_ = -1;
  EXPECT_EQ(Next(source), "end");
  EXPECT_EQ(Next(source), "end");
}

}  // namespace
}  // namespace zorvik
