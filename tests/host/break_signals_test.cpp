#include "engine/host/break_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "tests/support/wait_until.h"

namespace sorvane::host {
namespace {

volatile sig_atomic_t caughtSignal = 0;
void RecordSignal(int signalNumber) { caughtSignal = signalNumber; }

class BreakSignalsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
  }
};

TEST_F(BreakSignalsTest, EachBreakSignalReachesTheHandler) {
  InstallBreakSignals(RecordSignal);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGINT}) {  // and again: the handler stays
    caughtSignal = 0;
    ASSERT_EQ(raise(signalNumber), 0);
    EXPECT_EQ(caughtSignal, signalNumber);
  }
}

TEST_F(BreakSignalsTest, ABlockingReadReturnsWhenTheBreakArrives) {
  InstallBreakSignals(RecordSignal);
  caughtSignal = 0;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pthread_t reader = pthread_self();
  std::atomic<bool> returned{false};
  // The break again and again until the read returns: one that came before the read blocked interrupted
  // nothing. A read that never gives up gets a byte after all, and the test fails instead of hanging.
  std::thread breaker([&] {
    const bool interrupted = WaitUntil([&] {
      if (returned) return true;
      pthread_kill(reader, SIGINT);
      return false;
    });
    if (!interrupted) (void)!write(ends[1], "x", 1);
  });
  char byte;
  const ssize_t got = read(ends[0], &byte, 1);
  const int error = errno;
  returned = true;
  breaker.join();
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(got, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(caughtSignal, SIGINT);
}

// A program waiting for input in poll sees each break on the wake descriptor, however soon the signal came;
// the descriptor is there before the signals are installed, and reading it never blocks.
TEST_F(BreakSignalsTest, EachBreakSignalWakesTheWakeDescriptor) {
  const int wake = BreakWakeDescriptor();
  ASSERT_GE(wake, 0);
  InstallBreakSignals(RecordSignal);
  EXPECT_EQ(BreakWakeDescriptor(), wake);
  char bytes[16];
  while (read(wake, bytes, sizeof bytes) > 0) {
  }
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    pollfd readable{wake, POLLIN, 0};
    EXPECT_EQ(poll(&readable, 1, 0), 0) << signalNumber;
    ASSERT_EQ(raise(signalNumber), 0);
    EXPECT_EQ(poll(&readable, 1, 0), 1) << signalNumber;
    EXPECT_GT(read(wake, bytes, sizeof bytes), 0);
    EXPECT_EQ(read(wake, bytes, sizeof bytes), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
}

}  // namespace
}  // namespace sorvane::host
