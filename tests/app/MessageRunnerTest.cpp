// BMessageRunner: a message sent after its interval, as often as it was told; deleting the
// runner stops it at once, also in the middle of a long wait.

#include "app/MessageRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Watchdog.h"
#include "app/Looper.h"
#include "app/OS.h"

namespace {

class Receiver : public BLooper {
 public:
  explicit Receiver(Signal* signal) : BLooper("receiver"), signal_(signal) {}
  void MessageReceived(BMessage* message) override {
    const bigtime_t now = system_time();
    signal_->Update([&] { times.push_back(now); });
  }
  std::vector<bigtime_t> times;

 private:
  Signal* signal_;
};

class MessageRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver_ = new Receiver(&signal_);
    receiver_->Run();
  }
  void TearDown() override {
    receiver_->Lock();
    receiver_->Quit();
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(signal_.Mutex());
    return receiver_->times.size();
  }

  Watchdog guard_;
  Signal signal_;
  Receiver* receiver_ = nullptr;
};

TEST_F(MessageRunnerTest, SendsAfterEachIntervalAsOftenAsTold) {
  const bigtime_t start = system_time();
  BMessageRunner runner(BMessenger(nullptr, receiver_), BMessage('tick'), 20000, 3);
  EXPECT_EQ(runner.InitCheck(), B_OK);
  ASSERT_TRUE(signal_.Wait([&] { return receiver_->times.size() == 3; }));
  std::lock_guard<std::mutex> hold(signal_.Mutex());
  // Never early: each send comes one interval after the one before.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_GE(receiver_->times[i] - start, static_cast<bigtime_t>(20000 * (i + 1)));
}

TEST_F(MessageRunnerTest, DeletingItStopsALongWaitAtOnce) {
  const auto before = std::chrono::steady_clock::now();
  {
    BMessageRunner runner(BMessenger(nullptr, receiver_), BMessage('tick'), 3600LL * 1000 * 1000);
    EXPECT_EQ(runner.InitCheck(), B_OK);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(Count(), 0u);
}

TEST(MessageRunner, AnIntervalThatIsNotPositiveIsRefused) {
  BMessageRunner runner(BMessenger(), BMessage('tick'), 0);
  EXPECT_EQ(runner.InitCheck(), B_BAD_VALUE);
}

}  // namespace
