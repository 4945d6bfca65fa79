#pragma once
// A fresh mail directory under /tmp for each test, installed as MailDir while the test runs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/store/MailSandbox.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = std::make_unique<MailSandbox>("mobek-store");
    ASSERT_TRUE(sandbox_->Ready());
    root_ = sandbox_->Root();
    mailPath_ = sandbox_->Areas();
    mailDir_ = sandbox_->Dir();
  }

  void TearDown() override { sandbox_.reset(); }

  // The path of a name inside the mail directory.
  std::string MailPath(const std::string& relative) const { return mailPath_ + "/" + relative; }

  std::string root_;
  std::string mailPath_;
  BDirectory* mailDir_ = nullptr;
  std::unique_ptr<MailSandbox> sandbox_;
};
