// Running a child process: its status and output come back, it runs where and with what it is
// told, and one that outlives its time limit is killed.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/ChildProcess.h"
#include "app/Errors.h"

namespace {

struct RunCase {
  const char* name;
  ChildRun run;
  int exitStatus;
  std::string output;
};

class ChildProcessRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ChildProcessRuns, GivesBackTheStatusAndTheOutputAsTheyCame) {
  const RunCase& c = GetParam();
  ChildResult result;
  ASSERT_EQ(RunChildProcess(c.run, &result), B_OK);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, c.output);
}

ChildRun Shell(const char* script) {
  ChildRun run;
  run.argv = {"sh", "-c", script};
  run.captureOutput = true;
  return run;
}

ChildRun InDirectory(ChildRun run, const char* dir) {
  run.workingDir = dir;
  return run;
}

ChildRun WithEnvironment(ChildRun run, std::vector<std::string> environment) {
  run.environment = std::move(environment);
  return run;
}

ChildRun Uncaptured(ChildRun run) {
  run.captureOutput = false;
  return run;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildProcessRuns,
    ::testing::Values(
        RunCase{"ExitStatus", Shell("exit 3"), 3, ""},
        RunCase{"OutputAndErrorInOrder", Shell("echo one; echo two >&2; echo three"), 0,
                "one\ntwo\nthree\n"},
        RunCase{"InputIsEmpty", Shell("cat; echo end"), 0, "end\n"},
        RunCase{"WorkingDirectory", InDirectory(Shell("pwd"), "/usr"), 0, "/usr\n"},
        RunCase{"Environment", WithEnvironment(Shell("echo \"$MOBEK_X\""), {"MOBEK_X=given"}), 0,
                "given\n"},
        RunCase{"ByPath", ChildRun{{"/bin/sh", "-c", "echo path"}, "", {}, -1, true}, 0, "path\n"},
        RunCase{"NotCaptured", Uncaptured(Shell("echo lost")), 0, ""},
        RunCase{"KilledBySignal", Shell("kill -9 $$"), -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  ChildRun run;
  run.argv = {"mobek-no-such-program"};
  ChildResult result;
  EXPECT_EQ(RunChildProcess(run, &result), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(RunChildProcess(ChildRun(), &result), B_BAD_VALUE);
}

TEST(ChildProcess, AChildPastItsTimeLimitIsKilledWithWhatItWrote) {
  ChildRun run = Shell("echo started; exec sleep 60");
  run.timeLimit = 200000;
  ChildResult result;
  EXPECT_EQ(RunChildProcess(run, &result), B_TIMED_OUT);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.output, "started\n");
}

TEST(ChildProcess, OutputBeyondTheBoundIsDroppedAndTheChildNeverBlocks) {
  ChildRun run = Shell("head -c 3000000 /dev/zero; echo done >&2; exit 4");
  ChildResult result;
  ASSERT_EQ(RunChildProcess(run, &result), B_OK);
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_EQ(result.output.size(), kMaxChildOutput);
}

}  // namespace
