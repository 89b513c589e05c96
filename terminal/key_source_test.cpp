// Tests of the terminal key source over a pipe and over a pseudo-terminal.
#include "terminal/key_source.h"

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/testing/keystroke_printer.h"
#include "terminal/wait.h"

namespace zorvik {
namespace {

constexpr Keystroke kEscape{0x1B, 0x01};
constexpr Keystroke kEnter{0x0D, 0x1C};

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What one NextKeystroke gave.
struct Got {
  SourceResult result;
  Keystroke key{};
};

bool operator==(const Got& a, const Got& b) {
  return a.result == b.result && (a.result != SourceResult::Key || a.key == b.key);
}

void PrintTo(const Got& got, std::ostream* out) {
  switch (got.result) {
    case SourceResult::Key:
      PrintTo(got.key, out);
      return;
    case SourceResult::Interrupted:
      *out << "interrupted";
      return;
    case SourceResult::End:
      *out << "end";
      return;
  }
}

Got Typed(Keystroke key) { return {SourceResult::Key, key}; }
Got Typed(uint8_t character, uint8_t scan) { return {SourceResult::Key, {character, scan}}; }
constexpr Got kInterrupted{SourceResult::Interrupted};
constexpr Got kEnd{SourceResult::End};

Got Next(TerminalKeySource& source) {
  Keystroke key;
  const SourceResult result = source.NextKeystroke(key);
  return {result, result == SourceResult::Key ? key : Keystroke{}};
}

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
  const Got expected[] = {Typed('a', 0x1E),
                          Typed('b', 0x30),
                          Typed(0xE0, 0x48),
                          Typed(kEnter),
                          Typed('5', 0x06),
                          kEnd,
                          kEnd};
  for (const Got& want : expected) {
    EXPECT_EQ(Next(source), want);
  }
}

// The console switches the scan codes asked for, for the test to see.
std::vector<uint8_t> switched_to;
void NoteSwitch(uint8_t console) { switched_to.push_back(console); }
void IgnoreLights(uint8_t) {}
constexpr ScanCodeHooks kNotingHooks{NoteSwitch, IgnoreLights};

TEST_F(PipeTest, KeysHeldAtAConsoleSwitchCountAsLetGo) {
  // Ctrl-Alt-F2 switches away; Ctrl and Alt are let go there (their break
  // codes go to the other console, never here). Back again, A is A, not
  // Ctrl-Alt-A.
  switched_to.clear();
  WriteAll(fds_[1], std::string("\x1d\x38\x3c", 3) + "\x1e\x9e");
  CloseWriter();
  TerminalKeySource source(fds_[0], nullptr);
  source.ReadScanCodes(&kNotingHooks, 0);
  EXPECT_EQ(Next(source), Typed('a', 0x1E));
  EXPECT_EQ(switched_to, std::vector<uint8_t>{2});
}

TEST_F(PipeTest, EscapeAtEndOfInputIsEscape) {
  WriteAll(fds_[1], "x\x1b");
  CloseWriter();
  TerminalKeySource source(fds_[0], nullptr);
  EXPECT_EQ(Next(source), Typed(0x78, 0x2D));
  EXPECT_EQ(Next(source), Typed(kEscape));
  EXPECT_EQ(Next(source), kEnd);
}

TEST_F(PipeTest, PipeWaitsForTheByteAfterEscapeWithoutTimer) {
  WriteAll(fds_[1], "\x1b");
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteAll(fds_[1], "x\r");
  });
  TerminalKeySource source(fds_[0], nullptr);
  EXPECT_EQ(Next(source), Typed(0x00, 0x2D)) << "ESC x in a pipe is Alt-X, however slow";
  writer.join();
  EXPECT_EQ(Next(source), Typed(kEnter));
  WriteAll(fds_[1], "\n7");
  EXPECT_EQ(Next(source), Typed(0x37, 0x08)) << "the LF of a split CR LF must be swallowed";
}

int interruptions = 0;
void CountInterruption() { ++interruptions; }
void IgnoreSignal(int) {}

// A signal (SIGUSR1 unless told) caught, and held as the console holds its
// signals: delivered only inside the wait. Both undone at the end of a test.
class CaughtAndHeld {
 public:
  explicit CaughtAndHeld(int signal = SIGUSR1, void (*handler)(int) = IgnoreSignal)
      : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &old_action_);
    const int held[] = {signal_};
    HoldSignals(held);
  }
  ~CaughtAndHeld() {
    ReleaseHeldSignals();
    sigaction(signal_, &old_action_, nullptr);
  }
  CaughtAndHeld(const CaughtAndHeld&) = delete;
  CaughtAndHeld& operator=(const CaughtAndHeld&) = delete;

 private:
  int signal_;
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
  EXPECT_EQ(Next(source), kInterrupted);
  EXPECT_EQ(interruptions, 1);
  signaller.join();
  WriteAll(fds_[1], "q");
  EXPECT_EQ(Next(source), Typed(0x71, 0x10));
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
  EXPECT_EQ(Next(source), kInterrupted);
  EXPECT_EQ(interruptions, 1);
  EXPECT_EQ(Next(source), Typed(0x71, 0x10));
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(interruptions, 1);
}

int waits = 0;
void CountWait() { ++waits; }

TEST_F(PipeTest, BeforeWaitRunsBeforeEachWaitOnly) {
  // Called before every wait for bytes, and not while decoded keys remain.
  waits = 0;
  TerminalKeySource source(fds_[0], nullptr, CountWait);
  WriteAll(fds_[1], "ab");
  EXPECT_EQ(Next(source), Typed(0x61, 0x1E));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(Next(source), Typed(0x62, 0x30));
  EXPECT_EQ(waits, 1);
  CloseWriter();
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(waits, 2);
}

std::vector<TerminalReport> reports;
std::vector<uint32_t> report_values;
void RecordReport(TerminalReport report, uint32_t value) {
  reports.push_back(report);
  report_values.push_back(value);
}

TEST_F(PipeTest, ReportsReachTheHookInTheirPlace) {
  // The replies to the start-up queries, between typed keys: passed on with
  // their values (the flags of a flags answer), and no keystroke, no
  // interruption.
  WriteAll(fds_[1], "1\x1b[?29u\x1b[?62;c2\x1b]11;rgb:0/0/0\x1b\\3");
  CloseWriter();
  reports.clear();
  report_values.clear();
  TerminalKeySource source(fds_[0], nullptr, nullptr, RecordReport);
  EXPECT_EQ(Next(source), Typed('1', 0x02));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Next(source), Typed('2', 0x03));
  EXPECT_EQ(reports, (std::vector<TerminalReport>{TerminalReport::KeyProtocolFlags,
                                                  TerminalReport::DeviceAttributes}));
  EXPECT_EQ(report_values, (std::vector<uint32_t>{29, 0}));
  EXPECT_EQ(Next(source), Typed('3', 0x04));
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(reports.size(), 2u);
}

volatile std::sig_atomic_t signals_seen[NSIG] = {};
void CountSignal(int signal) { signals_seen[signal] = signals_seen[signal] + 1; }

TEST_F(PipeTest, SignalKeysRaiseTheirSignalsInTheirPlace) {
  // Ctrl-C, Ctrl-Z and Ctrl-\ as a terminal sends them under the kitty
  // protocol: each raises its signal, delivered (though blocked outside the
  // wait) before the source reports the interruption, and no later key
  // comes first.
  const CaughtAndHeld interrupt(SIGINT, CountSignal);
  const CaughtAndHeld stop(SIGTSTP, CountSignal);
  const CaughtAndHeld quit(SIGQUIT, CountSignal);
  for (const int signal : {SIGINT, SIGTSTP, SIGQUIT}) {
    signals_seen[signal] = 0;
  }
  WriteAll(fds_[1], "1\x1b[99;5u2\x1b[122;69u3\x1b[92;5u4");
  CloseWriter();
  interruptions = 0;
  reports.clear();
  TerminalKeySource source(fds_[0], CountInterruption, nullptr, RecordReport);
  source.SetKeyProtocolOn(true);
  const struct {
    Got key;
    int signal;
    StopKey stop;
  } steps[] = {
      {Typed('1', 0x02), SIGINT, StopKey::Break},
      {Typed('2', 0x03), SIGTSTP, StopKey::Suspend},
      {Typed('3', 0x04), SIGQUIT, StopKey::Quit},
  };
  int step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(step);
    EXPECT_EQ(Next(source), s.key);
    EXPECT_EQ(signals_seen[s.signal], 0);
    EXPECT_EQ(Next(source), kInterrupted);
    EXPECT_EQ(signals_seen[s.signal], 1) << "the signal must have been delivered";
    EXPECT_EQ(interruptions, ++step);
    ASSERT_EQ(reports.size(), static_cast<size_t>(step));
    EXPECT_EQ(reports.back(), TerminalReport::Stop);
    EXPECT_EQ(source.LastInput().stop, s.stop);
  }
  EXPECT_EQ(Next(source), Typed('4', 0x05));
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(signals_seen[SIGINT] + signals_seen[SIGTSTP] + signals_seen[SIGQUIT], 3);
}

TEST_F(PipeTest, SignalKeysAreKeysWhereTheProtocolIsOff) {
  // From a pipe, or a terminal the protocol was not turned on in, the same
  // sequences are the keys the bytes 03h, 1Ah and 1Ch are: no signal.
  const CaughtAndHeld interrupt(SIGINT, CountSignal);
  const CaughtAndHeld stop(SIGTSTP, CountSignal);
  const CaughtAndHeld quit(SIGQUIT, CountSignal);
  for (const int signal : {SIGINT, SIGTSTP, SIGQUIT}) {
    signals_seen[signal] = 0;
  }
  WriteAll(fds_[1], "\x1b[99;5u\x1b[122;5u\x1b[92;5u\x1b[27;5;99~");
  CloseWriter();
  interruptions = 0;
  reports.clear();
  TerminalKeySource source(fds_[0], CountInterruption, nullptr, RecordReport);
  EXPECT_EQ(Next(source), Typed(0x03, 0x2E));
  EXPECT_EQ(Next(source), Typed(0x1A, 0x2C));
  EXPECT_EQ(Next(source), Typed(0x1C, 0x2B));
  EXPECT_EQ(Next(source), Typed(0x03, 0x2E));
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(signals_seen[SIGINT] + signals_seen[SIGTSTP] + signals_seen[SIGQUIT], 0);
  EXPECT_EQ(interruptions, 0);
  EXPECT_TRUE(reports.empty());
}

std::string Bytes(const TerminalKeySource& source) {
  const auto bytes = source.LastBytes();
  return {bytes.begin(), bytes.end()};
}

TEST_F(PipeTest, LastInputAndItsBytesFollowWhatWasHandedOut) {
  // A key, a reply passed on between keys, and Ctrl-C in the kitty form,
  // whose report stays the last input while the break goes its own way.
  const CaughtAndHeld interrupt(SIGINT, CountSignal);
  WriteAll(fds_[1], "1\x1b[15~\x1b[?62c\x1b[99;5u\x1b\x1b[1;5A");
  CloseWriter();
  TerminalKeySource source(fds_[0], nullptr);
  source.SetKeyProtocolOn(true);
  EXPECT_EQ(source.LastInput().kind, InputKind::None);
  EXPECT_EQ(Bytes(source), "");

  EXPECT_EQ(Next(source), Typed('1', 0x02));
  EXPECT_EQ(source.LastInput().kind, InputKind::Key);
  EXPECT_EQ(source.LastInput().key, (Keystroke{'1', 0x02}));
  EXPECT_EQ(Bytes(source), "1");

  EXPECT_EQ(Next(source), Typed(0x00, 0x3F));
  EXPECT_EQ(Bytes(source), "\x1b[15~");

  EXPECT_EQ(Next(source), kInterrupted);
  EXPECT_EQ(source.LastInput().kind, InputKind::Report);
  EXPECT_EQ(source.LastInput().report, TerminalReport::Stop);
  EXPECT_EQ(source.LastInput().stop, StopKey::Break);
  EXPECT_EQ(Bytes(source), "\x1b[99;5u") << "the reply before it is passed over";

  EXPECT_EQ(Next(source), Typed(0x00, 0x98)) << "Alt-Up";
  EXPECT_EQ(Bytes(source), "\x1b\x1b[1;5A");
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(source.LastInput().key, (Keystroke{0x00, 0x98})) << "the end changes nothing";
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
  EXPECT_EQ(Next(source), Typed(kEscape));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeWaitMilliseconds - 5));

  WriteAll(master_, "\x1bx\x1b[1;5A\x1b[");
  EXPECT_EQ(Next(source), Typed(0x00, 0x2D));
  EXPECT_EQ(Next(source), Typed(0xE0, 0x8D));
  EXPECT_EQ(Next(source), Typed(0x00, 0x1A)) << "ESC [ alone is Alt-[ once the wait runs out";
}

TEST_F(PtyTest, EscapeInTheKeyProtocolsFormNeedsNoWait) {
  // CSI 27 u is complete in itself: delivered after the one wait that
  // brought it, with no short wait for more as a lone ESC has.
  waits = 0;
  TerminalKeySource source(slave_, nullptr, CountWait);
  WriteAll(master_, "\x1b[27u");
  EXPECT_EQ(Next(source), Typed(kEscape));
  EXPECT_EQ(waits, 1);
  WriteAll(master_, "\x1b");
  EXPECT_EQ(Next(source), Typed(kEscape));
  EXPECT_EQ(waits, 3) << "a lone ESC: the wait that brought it, then the short one";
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
  // ESC now and the rest of Up 10 ms later, well inside the wait (made long
  // here, so that a slow machine cannot stretch the gap past it): one Up,
  // not Escape, '[' and 'A'. The 'z' after it shows nothing else is queued.
  TerminalKeySource source(slave_, nullptr);
  source.SetEscapeWait(1000);
  WriteAll(master_, "\x1b");
  std::thread writer = WritePiecesApart(master_, {"[A", "z"}, std::chrono::milliseconds(10));
  EXPECT_EQ(Next(source), Typed(0xE0, 0x48));
  EXPECT_EQ(Next(source), Typed(0x7A, 0x2C));
  writer.join();
}

TEST_F(PtyTest, WaitStartsAgainWithEachPieceOfASequence) {
  // Ctrl-Up in six pieces 60 ms apart with a wait of 200 ms: each piece
  // comes within the wait after the one before, though the whole takes
  // longer than the wait.
  constexpr int kWait = 200;
  constexpr int kGap = 60;
  static_assert(5 * kGap > kWait && 3 * kGap < kWait + kGap, "the pieces must outlast one wait");
  TerminalKeySource source(slave_, nullptr);
  source.SetEscapeWait(kWait);
  WriteAll(master_, "\x1b");
  std::thread writer =
      WritePiecesApart(master_, {"[", "1", ";", "5", "A", "z"}, std::chrono::milliseconds(kGap));
  EXPECT_EQ(Next(source), Typed(0xE0, 0x8D));
  EXPECT_EQ(Next(source), Typed(0x7A, 0x2C));
  writer.join();
}

TEST_F(PtyTest, ReplySplitAcrossTheWaitLeaksNothing) {
  // A terminal's reply whose rest comes after the short wait ran out: the
  // rest is still consumed, not typed.
  TerminalKeySource source(slave_, nullptr);
  static_assert(100 > 2 * kEscapeWaitMilliseconds, "the gap must outlast the wait");
  WriteAll(master_, "\x1b]11;rgb:");
  std::thread writer =
      WritePiecesApart(master_, {"0000/0000/0000", "\x1b\\z"}, std::chrono::milliseconds(100));
  EXPECT_EQ(Next(source), Typed('z', 0x2C));
  writer.join();
}

TEST_F(PtyTest, AnAwaitedAnswerWaitsForItsRestLongerThanAKey) {
  // The beginning of a reply, its rest 150 ms later, past the Escape wait:
  // while an answer is expected it waits for the rest and is one report;
  // when none is, the beginning is dropped at the wait's end and its rest
  // read as keys, as any sequence cut short.
  for (const bool expected : {true, false}) {
    SCOPED_TRACE(expected ? "answer expected" : "no answer expected");
    reports.clear();
    TerminalKeySource source(slave_, nullptr, nullptr, RecordReport);
    if (expected) {
      source.ExpectAnswer(2000);
    }
    WriteAll(master_, "\x1b[?");
    std::thread writer = WritePiecesApart(master_, {"0uz"}, std::chrono::milliseconds(150));
    if (expected) {
      EXPECT_EQ(Next(source), Typed('z', 0x2C));
      EXPECT_EQ(reports, std::vector<TerminalReport>{TerminalReport::KeyProtocolFlags});
    } else {
      EXPECT_EQ(Next(source), Typed('0', 0x0B));
      EXPECT_EQ(Next(source), Typed('u', 0x16));
      EXPECT_EQ(Next(source), Typed('z', 0x2C));
      EXPECT_TRUE(reports.empty());
    }
    writer.join();
  }
}

TEST_F(PtyTest, TwoAnswersDueWaitUntilTheLastHasEnded) {
  // Asked twice before the first answer ended: the first device attributes
  // leave the second answer due, whose beginning still waits for its rest.
  reports.clear();
  report_values.clear();
  TerminalKeySource source(slave_, nullptr, nullptr, RecordReport);
  source.ExpectAnswer(2000);
  source.ExpectAnswer(2000);
  WriteAll(master_, "\x1b[?0u\x1b[?62;c\x1b[?");
  std::thread writer =
      WritePiecesApart(master_, {"29u\x1b[?62;cz"}, std::chrono::milliseconds(150));
  EXPECT_EQ(Next(source), Typed('z', 0x2C));
  EXPECT_EQ(reports, (std::vector<TerminalReport>{
                         TerminalReport::KeyProtocolFlags, TerminalReport::DeviceAttributes,
                         TerminalReport::KeyProtocolFlags, TerminalReport::DeviceAttributes}));
  EXPECT_EQ(report_values, (std::vector<uint32_t>{0, 0, 29, 0}));
  writer.join();
}

TEST_F(PtyTest, HangUpEndsTheInput) {
  TerminalKeySource source(slave_, nullptr);
  WriteAll(master_, "z");
  EXPECT_EQ(Next(source), Typed(0x7A, 0x2C));
  close(master_);
  master_ = -1;
  EXPECT_EQ(Next(source), kEnd);
  EXPECT_EQ(Next(source), kEnd);
}

}  // namespace
}  // namespace zorvik
