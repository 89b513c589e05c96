// Tests of the stop that waits for the foreground, in children that are jobs
// of their own.
#include "terminal/job_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "terminal/wait.h"

namespace zorvik::terminal_layer {
namespace {

// What became of a child: it stopped (with which signal), or exited (with
// which code), or neither within five seconds (then it is killed).
struct Outcome {
  bool stopped = false;
  int stop_signal = 0;
  bool exited = false;
  int exit_code = -1;
};

Outcome Watch(pid_t child) {
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (got == child && WIFSTOPPED(status)) {
      outcome.stopped = true;
      outcome.stop_signal = WSTOPSIG(status);
      return outcome;
    }
    if (got == child && WIFEXITED(status)) {
      outcome.exited = true;
      outcome.exit_code = WEXITSTATUS(status);
      return outcome;
    }
    if (got == child) {
      return outcome;  // ended by a signal
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return outcome;
}

volatile std::sig_atomic_t continued = 0;
void OnContinue(int) { continued = 1; }

// In a child: a process group of its own (one that is not orphaned, so a
// stop is not dropped), SIGCONT caught and held as the console holds it.
void BecomeJob() {
  setpgid(0, 0);
  struct sigaction action {};
  action.sa_handler = OnContinue;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, nullptr);
  constexpr int kHeld[] = {SIGCONT};
  HoldSignals(kHeld);
}

bool Yes() { return true; }
bool No() { return false; }

TEST(StopUnlessTest, KeepsRunningWhenTheAnswerIsYes) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeJob();
    const bool answer = StopUnless(Yes);
    sigset_t pending;
    sigpending(&pending);
    _exit(answer && sigismember(&pending, SIGTTOU) == 0 ? 0 : 1);
  }
  const Outcome outcome = Watch(child);
  EXPECT_FALSE(outcome.stopped) << "stopped by " << outcome.stop_signal;
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 0) << "the stop was left pending, or the answer lost";
}

TEST(StopUnlessTest, StopsUntilContinued) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeJob();
    const bool answer = StopUnless(No);
    _exit(!answer && continued == 1 ? 0 : 1);
  }
  const Outcome stop = Watch(child);
  ASSERT_TRUE(stop.stopped);
  EXPECT_EQ(stop.stop_signal, SIGTTOU);
  ASSERT_EQ(kill(child, SIGCONT), 0);
  const Outcome end = Watch(child);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0) << "the SIGCONT handler did not run on return";
}

// Between the question and the stop, a job is continued (as fg does:
// terminal handed over, then SIGCONT). The stop must not happen after that.
int asked[2] = {-1, -1};
int answered[2] = {-1, -1};

bool NoButContinuedMeanwhile() {
  char c = 'q';
  if (write(asked[1], &c, 1) != 1 || read(answered[0], &c, 1) != 1) {
    _exit(2);
  }
  return false;
}

TEST(StopUnlessTest, ContinueBetweenQuestionAndStopIsNotLost) {
  ASSERT_EQ(pipe(asked), 0);
  ASSERT_EQ(pipe(answered), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeJob();
    const bool answer = StopUnless(NoButContinuedMeanwhile);
    _exit(!answer && continued == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(asked[0], &c, 1), 1);
  ASSERT_EQ(kill(child, SIGCONT), 0);  // the continue comes before the stop
  ASSERT_EQ(write(answered[1], &c, 1), 1);
  const Outcome outcome = Watch(child);
  if (outcome.stopped) {
    kill(child, SIGCONT);
    Watch(child);
  }
  for (const int fd : {asked[0], asked[1], answered[0], answered[1]}) {
    close(fd);
  }
  EXPECT_FALSE(outcome.stopped) << "stopped after the continue";
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 0) << "the SIGCONT handler did not run";
}

TEST(StopUnlessTest, IgnoredStopReturnsWithoutContinue) {
  // SIGTTOU ignored (as an orphaned process group drops it): no stop, and
  // no SIGCONT handler run, which is how the caller tells it cannot wait.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeJob();
    signal(SIGTTOU, SIG_IGN);
    const bool answer = StopUnless(No);
    _exit(!answer && continued == 0 ? 0 : 1);
  }
  const Outcome outcome = Watch(child);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 0);
}

}  // namespace
}  // namespace zorvik::terminal_layer
