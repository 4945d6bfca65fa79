// Single launch: the first start serves a per-user socket and gets its own file arguments as
// B_REFS_RECEIVED; a second start hands its files to the first and ends.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QProcess>
#include <QProcessEnvironment>

#include <QWidget>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/AppDefs.h"
#include "app/Errors.h"
#include "interface/SingleLaunch.h"

namespace {

std::vector<std::string> RefPaths(const BMessage& message) {
  std::vector<std::string> paths;
  entry_ref ref;
  for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; ++i) paths.push_back(ref.Path());
  return paths;
}

}  // namespace

class SingleLaunchTest : public GuiTest {
 protected:
  void BeforeStart() override {
    own_ = MakeFile("own.msg");
    server_ = dir_ + "/launch.socket";
    SingleLaunch::SetServerNameForTesting(server_);
    SingleLaunch::SetArgumentsForTesting({"/usr/bin/Mobek", "--verbose", own_, dir_ + "/gone"});
    SingleLaunch::SetEnabled(true);
  }
  void TearDown() override {
    GuiTest::TearDown();
    SingleLaunch::SetEnabled(false);
    SingleLaunch::SetServerNameForTesting("");
    SingleLaunch::SetArgumentsForTesting({});
  }
  std::string own_;
  std::string server_;
};

TEST_F(SingleLaunchTest, FirstInstanceGetsItsOwnFiles) {
  ASSERT_TRUE(driver_->WaitFor([&] { return !app_->refs.empty(); }));
  EXPECT_EQ(app_->refs[0].what, static_cast<uint32>(B_REFS_RECEIVED));
  EXPECT_EQ(RefPaths(app_->refs[0]), std::vector<std::string>{own_});
}

TEST_F(SingleLaunchTest, SecondStartHandsItsFilesOver) {
  ASSERT_TRUE(driver_->WaitFor([&] { return app_->refs.size() == 1; }));
  const std::string absolute = MakeFile("absolute.msg");
  MakeFile("relative.msg");
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MOBEK_TEST_LAUNCH_SERVER", QString::fromStdString(server_));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(environment);
  second.setWorkingDirectory(QString::fromStdString(dir_));
  second.start(SINGLE_LAUNCH_HELPER, {QString::fromStdString(absolute), "relative.msg"});
  const bool done = driver_->WaitFor(
      [&] { return second.state() == QProcess::NotRunning && app_->refs.size() == 2; }, 20000);
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished(5000);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(RefPaths(app_->refs[1]), (std::vector<std::string>{absolute, dir_ + "/relative.msg"}));
}

TEST_F(SingleLaunchTest, SecondStartWithoutFilesBringsTheRunningInstanceForward) {
  ASSERT_TRUE(driver_->WaitFor([&] { return app_->refs.size() == 1; }));
  auto* window = new RecordingWindow("running");
  window->Show();
  // Something else has the focus, as when the user starts the program again from a menu.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(driver_->WaitFor([&] { return elsewhere.isActiveWindow(); }));
  ASSERT_FALSE(window->IsActive());

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MOBEK_TEST_LAUNCH_SERVER", QString::fromStdString(server_));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(environment);
  second.start(SINGLE_LAUNCH_HELPER, {});
  const bool done = driver_->WaitFor(
      [&] { return second.state() == QProcess::NotRunning && window->IsActive(); }, 20000);
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished(5000);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(second.exitCode(), 0);   // it handed over and ended
  EXPECT_EQ(app_->refs.size(), 1u);  // and no files means no refs message
  ASSERT_TRUE(window->Lock());
  window->Quit();
}

TEST(SingleLaunchNames, NameIsPerUserAndFileArgumentsAreFiles) {
  const std::string name = SingleLaunch::ServerName("application/x-Varnok-Mobek");
  EXPECT_NE(name.find("application-x-Varnok-Mobek-" + std::to_string(getuid())), std::string::npos);
  EXPECT_EQ(name.find("application/"), std::string::npos);

  // Without a runtime directory, the socket goes into a directory of the user's own.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime != nullptr ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const std::string fallback = SingleLaunch::ServerName("application/x-Varnok-Mobek");
  if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  const std::string own = "/tmp/mobek-" + std::to_string(getuid());
  EXPECT_EQ(fallback.rfind(own + "/", 0), 0u) << fallback;
  struct stat st;
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());

  char pattern[] = "/tmp/mobek-args-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  FILE* f = fopen((dir + "/m.msg").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  for (const Case& c : {
           Case{{"prog"}, {}},
           Case{{dir + "/m.msg"}, {}},  // the program's own name is no file argument
           Case{{"prog", "m.msg"}, {dir + "/m.msg"}},
           Case{{"prog", "-m.msg", "--x", dir + "/m.msg"}, {dir + "/m.msg"}},
           Case{{"prog", "missing.msg", ""}, {}},
       }) {
    EXPECT_EQ(SingleLaunch::FileArguments(c.arguments, dir), c.expected);
  }
  std::remove((dir + "/m.msg").c_str());
  rmdir(dir.c_str());
}
