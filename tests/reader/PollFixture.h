#pragma once
// The reader set up for a point that polls its node: settings with the node's address, host and
// session password, binkd.conf as the setup tool writes it, and a stand-in for binkd where the
// test wants one: a script that notes its arguments, writes a recording of binkd's output and,
// when asked, waits first until the test lets it go on.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ReaderFixture.h"
#include "packets/BinkdConfig.h"
#include "packets/ExchangeProgress.h"
#include "shell/ReaderProtocol.h"
#include "tests/store/ExamplePoint.h"

class PollTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    settings_ = SetupSettings();
    AddExamplePoint(&settings_);
    WriteSettings(settings_);
    ASSERT_EQ(WriteBinkdConf(ConnectionFromSettings(settings_, programs_->Path()), false), B_OK);
  }
  void TearDown() override {
    ReaderTest::TearDown();
    ExchangeRunner::SetBinkdLookupForTesting(nullptr);
    ProgressReporter::SetQuietTimeForTesting(std::chrono::milliseconds(-1));
  }

  // binkd is the script `fake-binkd`, which writes `recording` (a file of binkd-output); with
  // `wait` it first writes its call line and waits until LetBinkdEnd.
  void FakeBinkd(const std::string& recording, bool wait = false) {
    const std::string script = programs_->Path("fake-binkd");
    const std::string fifo = programs_->Path("binkd-go");
    if (wait && access(fifo.c_str(), F_OK) != 0) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    std::ofstream out(script, std::ios::trunc);
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << programs_->Path("binkd-args") << "'\n";
    if (wait) {
      out << "echo '+ 10:00 [7] call to 2:500/17@fidonet'\n"
          << "read line < '" << fifo << "'\n";
    }
    out << "cat '" << BINKD_OUTPUT_DIR << "/" << recording << "'\n";
    out.close();
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    ExchangeRunner::SetBinkdLookupForTesting([script] { return script; });
  }
  void LetBinkdEnd() { std::ofstream(programs_->Path("binkd-go")) << "go\n"; }
  // Waits until the stand-in binkd that waits has called the node.
  bool WaitForCall() {
    return driver_->WaitFor([this] {
      return StatusWindow() != nullptr &&
             std::string(StatusWindow()->SessionLine()) == "Calling 2:500/17…";
    });
  }
  std::string BinkdArguments() const { return ReadFileBytes(programs_->Path("binkd-args")); }

  // Opens the status window by an export of nothing, and records what it is told from then on.
  MessageTap* TapStatusWindow() {
    Command(MSG_EXPORT);
    EXPECT_TRUE(WaitForExchangeEnd());
    EXPECT_NE(StatusWindow(), nullptr);
    return StatusWindow() != nullptr ? Tap(StatusWindow()) : nullptr;
  }
  // The texts one line of the status window showed, in order, each once.
  static std::vector<std::string> Shown(const MessageTap* tap, const char* field) {
    std::vector<std::string> shown;
    for (const BMessage& message : tap->received) {
      if (message.what != MSG_EXCHANGE_STATE) continue;
      const std::string text = message.GetString(field, "");
      if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
    }
    return shown;
  }
  std::string PollTitle() const { return "Poll of 2:500/17 (node.example.org)"; }

  BMessage settings_;
};
