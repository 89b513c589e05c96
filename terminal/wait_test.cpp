// Tests of the wait for input and of the held signals, on pipes in this
// process.
#include "terminal/wait.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace zorvik {
namespace {

volatile std::sig_atomic_t caught = 0;
void Catch(int) { caught = caught + 1; }

// SIGUSR1 caught and held for the length of a test, with the pipe to wait on.
class HeldSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    struct sigaction action {};
    action.sa_handler = Catch;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_action_);
    constexpr int kHeld[] = {SIGUSR1};
    HoldSignals(kHeld);
    caught = 0;
  }
  void TearDown() override {
    ReleaseHeldSignals();
    sigaction(SIGUSR1, &old_action_, nullptr);
    close(fds_[0]);
    close(fds_[1]);
  }
  void Put(char c) { ASSERT_EQ(write(fds_[1], &c, 1), 1); }

  int fds_[2] = {-1, -1};
  struct sigaction old_action_ {};
};

TEST_F(HeldSignalTest, AnswersReadyTimedOutAndClosed) {
  EXPECT_EQ(WaitForInput(fds_[0], 20), WaitResult::TimedOut);
  Put('a');
  EXPECT_EQ(WaitForInput(fds_[0], 20), WaitResult::Ready);
  EXPECT_EQ(WaitForInput(fds_[0], kWaitForever), WaitResult::Ready) << "nothing was read";
  char c = 0;
  ASSERT_EQ(read(fds_[0], &c, 1), 1);
  EXPECT_EQ(WaitForInput(fds_[0], 0), WaitResult::TimedOut);

  const int gone = dup(fds_[0]);
  ASSERT_GE(gone, 0);
  close(gone);
  EXPECT_EQ(WaitForInput(gone, 1000), WaitResult::Closed) << "a descriptor not open";
  EXPECT_EQ(caught, 0);
}

TEST_F(HeldSignalTest, EndOfInputIsReadyForTheReadToTell) {
  close(fds_[1]);
  fds_[1] = dup(fds_[0]);  // something for TearDown to close
  EXPECT_EQ(WaitForInput(fds_[0], 1000), WaitResult::Ready);
  char c = 0;
  EXPECT_EQ(read(fds_[0], &c, 1), 0);
}

TEST_F(HeldSignalTest, HeldSignalRunsOnlyInsideTheWait) {
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(caught, 0) << "held outside the wait";
  EXPECT_EQ(WaitForInput(fds_[0], 1000), WaitResult::Interrupted);
  EXPECT_EQ(caught, 1);

  const pthread_t waiter = pthread_self();
  std::thread signaller([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(waiter, SIGUSR1);
  });
  EXPECT_EQ(WaitForInput(fds_[0], kWaitForever), WaitResult::Interrupted);
  signaller.join();
  EXPECT_EQ(caught, 2);
}

TEST_F(HeldSignalTest, PendingSignalComesBeforeReadyInput) {
  // Input ready at once: the wait would return without opening the mask
  // long enough; the pending handler must still run, and first.
  Put('a');
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(WaitForInput(fds_[0], 1000), WaitResult::Interrupted);
  EXPECT_EQ(caught, 1);
  EXPECT_EQ(WaitForInput(fds_[0], 1000), WaitResult::Ready);
  EXPECT_EQ(caught, 1);
}

TEST_F(HeldSignalTest, DeliverPendingSignalsRunsWhatWaits) {
  EXPECT_FALSE(DeliverPendingSignals());
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(caught, 0);
  EXPECT_TRUE(DeliverPendingSignals());
  EXPECT_EQ(caught, 1);
  EXPECT_FALSE(DeliverPendingSignals());
}

TEST_F(HeldSignalTest, SignalsNotHeldStayAsTheProcessHasThem) {
  // SIGUSR2 blocked by the process itself is not opened by the wait.
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, &before), 0);
  HoldSignals({});  // the wait's mask follows the process's from here
  ASSERT_EQ(raise(SIGUSR2), 0);
  EXPECT_EQ(WaitForInput(fds_[0], 20), WaitResult::TimedOut);
  EXPECT_FALSE(DeliverPendingSignals());
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGUSR2), 1);
  // Drop it before the mask goes back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR2, &ignore, &previous);
  sigaction(SIGUSR2, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace zorvik
