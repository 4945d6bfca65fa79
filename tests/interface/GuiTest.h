#pragma once
// The fixture of the interface tests: a fresh temporary directory, an application driven by the
// test (offscreen), and a test driver for it. Deleting the application at the end quits the
// windows that remain.

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/Message.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"

// An application that records what reaches it.
class RecordingApp : public BApplication {
 public:
  RecordingApp() : BApplication("application/x-vnd.mobek-interface-test") {}
  void RefsReceived(BMessage* message) override { refs.push_back(*message); }
  void MessageReceived(BMessage* message) override {
    handled.push_back(message->what);
    last = *message;
    if (auto action = actions.find(message->what); action != actions.end()) action->second();
  }
  std::map<uint32, std::function<void()>> actions;
  std::vector<BMessage> refs;
  std::vector<uint32> handled;
  BMessage last;
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mobek-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    home_ = std::make_unique<PrivateHome>(dir_);
    TestDriver::Prepare();
    app_ = std::make_unique<RecordingApp>();
    driver_ = std::make_unique<TestDriver>(app_.get());
    BeforeStart();
    ASSERT_TRUE(driver_->Start());
  }

  void TearDown() override {
    driver_.reset();
    app_.reset();
    home_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Runs after the application exists and before it runs.
  virtual void BeforeStart() {}

  // A file under the test's directory with the given content; returns its path.
  std::string MakeFile(const std::string& name, const std::string& content = "x") {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << content;
    return path;
  }

  std::string dir_;
  std::unique_ptr<PrivateHome> home_;
  std::unique_ptr<RecordingApp> app_;
  std::unique_ptr<TestDriver> driver_;
};
