// Running a child process: its status and output come back, it runs where and with what it is
// told, one that outlives its time limit is killed, its output is handed over while it runs,
// and another thread can stop it.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include <filesystem>
#include <string>
#include <thread>

#include "Watchdog.h"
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

TEST(ChildProcess, OutputIsHandedOverWhileTheChildRuns) {
  Watchdog guard;
  Signal signal;
  std::string seen;
  // The child writes a line, then waits until the test has seen it: only output handed over
  // while the child runs lets it go on.
  std::filesystem::path go =
      std::filesystem::temp_directory_path() / ("mobek-child-go-" + std::to_string(getpid()));
  std::filesystem::remove(go);
  ChildRun run = Shell(("echo first; while [ ! -e '" + go.string() +
                        "' ]; do sleep 0.01; done; "
                        "echo second")
                           .c_str());
  run.onOutput = [&](std::string_view piece) {
    signal.Update([&] { seen.append(piece); });
    if (seen == "first\n") std::ofstream(go.string()) << "go";
  };
  ChildResult result;
  ASSERT_EQ(RunChildProcess(run, &result), B_OK);
  std::filesystem::remove(go);
  EXPECT_EQ(seen, "first\nsecond\n");
  EXPECT_EQ(result.output, "first\nsecond\n");
}

TEST(ChildProcess, AStopEndsTheChildWithTermAndThenKill) {
  Watchdog guard;
  struct Case {
    const char* script;
    int signal;
  } cases[] = {
      {"echo up; exec sleep 60", SIGTERM},
      // A child that does not hear SIGTERM is killed once its grace time is over.
      {"trap '' TERM; echo up; while :; do sleep 0.05; done", SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto stop = std::make_shared<ChildStop>();
    ChildRun run = Shell(c.script);
    run.stop = stop;
    run.stopGrace = 200000;
    run.onOutput = [&](std::string_view piece) {
      if (piece.find("up") != std::string_view::npos) stop->Request();
    };
    ChildResult result;
    EXPECT_EQ(RunChildProcess(run, &result), B_CANCELED);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.output, "up\n");
  }
  // A stop asked for before the start starts nothing.
  auto stopped = std::make_shared<ChildStop>();
  stopped->Request();
  ChildRun run = Shell("echo never");
  run.stop = stopped;
  ChildResult result;
  EXPECT_EQ(RunChildProcess(run, &result), B_CANCELED);
  EXPECT_EQ(result.output, "");
}

TEST(ChildProcess, AStopFromAnotherThreadReachesAWaitingRun) {
  Watchdog guard;
  auto stop = std::make_shared<ChildStop>();
  Signal signal;
  bool started = false;
  ChildRun run = Shell("echo up; exec sleep 60");
  run.stop = stop;
  run.onOutput = [&](std::string_view) { signal.Update([&] { started = true; }); };
  std::thread stopper([&] {
    ASSERT_TRUE(signal.Wait([&] { return started; }));
    stop->Request();
  });
  ChildResult result;
  EXPECT_EQ(RunChildProcess(run, &result), B_CANCELED);
  stopper.join();
  EXPECT_EQ(result.signal, SIGTERM);
}

}  // namespace
