#include "app/ProcessState.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that waits to be killed.
pid_t SleepingChild() {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  return child;
}

TEST(ProcessStateTest, AProcessRunsUntilItEndsWhetherOrNotItIsReapedYet) {
  EXPECT_TRUE(ProcessRuns(getpid()));
  EXPECT_NE(ProcessStartTicks(getpid()), 0);

  const pid_t child = SleepingChild();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ProcessRuns(child));
  const int64 started = ProcessStartTicks(child);
  EXPECT_GE(started, ProcessStartTicks(getpid()));

  // Killed, not yet waited for: a zombie keeps the id but runs no more.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(ProcessRuns(child));
  EXPECT_EQ(ProcessStartTicks(child), 0);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(ProcessRuns(child));
  EXPECT_EQ(ProcessStartTicks(child), 0);
  EXPECT_FALSE(ProcessRuns(0));
  EXPECT_FALSE(ProcessRuns(-1));
}

TEST(ProcessStateTest, AProcessOfAnotherUserRuns) {
  // The first process of the system, which this test may not signal unless it is root.
  EXPECT_TRUE(ProcessRuns(1));
}

}  // namespace
