#pragma once
// A fresh mail directory under /tmp for each test, installed as MailDir while the test runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/Directory.h"
#include "store/MailStore.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mobek-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    mailPath_ = root_ + "/Areas";
    ASSERT_TRUE(std::filesystem::create_directory(mailPath_));
    mailDir_ = new BDirectory(mailPath_.c_str());
    ASSERT_EQ(mailDir_->InitCheck(), B_OK);
    MailDir = mailDir_;
  }

  void TearDown() override {
    MailDir = nullptr;
    delete mailDir_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The path of a name inside the mail directory.
  std::string MailPath(const std::string& relative) const { return mailPath_ + "/" + relative; }

  std::string root_;
  std::string mailPath_;
  BDirectory* mailDir_ = nullptr;
};
