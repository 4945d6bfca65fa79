// Long work on a worker of its own: the result comes back by message, the caller never waits,
// and the worker is gone afterwards.

#include "app/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Watchdog.h"
#include "app/OS.h"

namespace {

// The receiver of results: a plain looper that records the messages it gets.
class Receiver : public BLooper {
 public:
  explicit Receiver(Signal* signal) : BLooper("receiver"), signal_(signal) {}
  void MessageReceived(BMessage* message) override {
    BMessage copy = *message;
    signal_->Update([&] { received.push_back(copy); });
  }
  std::vector<BMessage> received;

 private:
  Signal* signal_;
};

// Lives as long as the job does: its end tells the test that the worker has been deleted.
struct Lifetime {
  Lifetime(Signal* signal, bool* ended) : signal(signal), ended(ended) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  Signal* signal;
  bool* ended;
  ~Lifetime() {
    signal->Update([&] { *ended = true; });
  }
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver_ = new Receiver(&signal_);
    receiver_->Run();
  }
  void TearDown() override {
    if (receiver_ == nullptr) return;
    receiver_->Lock();
    receiver_->Quit();
  }
  size_t Received() {
    std::lock_guard<std::mutex> hold(signal_.Mutex());
    return receiver_->received.size();
  }

  Watchdog guard_;
  Signal signal_;
  Receiver* receiver_ = nullptr;
};

TEST_F(WorkerTest, RunsTheJobOnItsOwnThreadAndPostsItsResult) {
  bool ended = false;
  auto lifetime = std::make_shared<Lifetime>(&signal_, &ended);
  const thread_id caller = find_thread(nullptr);
  BMessage result('RSLT');
  result.AddString("area", "NET_DEV");
  ASSERT_EQ(Worker::Start(
                "header reader",
                [lifetime, caller](const Worker& worker, BMessage* out) {
                  out->AddBool("elsewhere", find_thread(nullptr) != caller);
                  out->AddBool("named", find_thread("header reader") == find_thread(nullptr));
                  BMessage progress('PROG');
                  progress.AddInt32("done", 5000);
                  worker.Report(progress);
                  out->AddInt32("headers", 10000);
                },
                result, BMessenger(receiver_)),
            B_OK);
  lifetime.reset();
  ASSERT_TRUE(signal_.Wait([&] { return receiver_->received.size() == 2 && ended; }));
  std::lock_guard<std::mutex> hold(signal_.Mutex());
  EXPECT_EQ(receiver_->received[0].what, uint32('PROG'));
  EXPECT_EQ(receiver_->received[0].GetInt32("done", 0), 5000);
  const BMessage& out = receiver_->received[1];
  EXPECT_EQ(out.what, uint32('RSLT'));
  EXPECT_STREQ(out.GetString("area", ""), "NET_DEV");
  EXPECT_EQ(out.GetInt32("headers", 0), 10000);
  EXPECT_TRUE(out.GetBool("elsewhere", false));
  EXPECT_TRUE(out.GetBool("named", false));
}

// A stopped job ends early and its result is not posted.
TEST_F(WorkerTest, AStoppedJobEndsEarlyAndPostsNoResult) {
  bool ended = false, started = false;
  auto lifetime = std::make_shared<Lifetime>(&signal_, &ended);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Signal* signal = &signal_;
  ASSERT_EQ(Worker::Start(
                "stopped job",
                [lifetime, signal, &started](const Worker& worker, BMessage*) {
                  signal->Update([&] { started = true; });
                  signal->Wait([&] { return worker.Stopped(); });
                },
                BMessage('RSLT'), BMessenger(receiver_), stop),
            B_OK);
  lifetime.reset();
  ASSERT_TRUE(signal_.Wait([&] { return started; }));
  signal_.Update([&] { stop->store(true); });
  ASSERT_TRUE(signal_.Wait([&] { return ended; }));
  // Anything the worker posted arrived before this marker.
  ASSERT_EQ(receiver_->PostMessage('MARK'), B_OK);
  ASSERT_TRUE(signal_.Wait([&] { return !receiver_->received.empty(); }));
  std::lock_guard<std::mutex> hold(signal_.Mutex());
  ASSERT_EQ(receiver_->received.size(), 1u);
  EXPECT_EQ(receiver_->received[0].what, uint32('MARK'));
}

// A job whose receiver has gone (its window closed) sees that it is stopped.
TEST_F(WorkerTest, AJobSeesThatItsReceiverIsGone) {
  bool ended = false, started = false, sawStop = false, receiverGone = false;
  auto lifetime = std::make_shared<Lifetime>(&signal_, &ended);
  Signal* signal = &signal_;
  ASSERT_EQ(
      Worker::Start(
          "orphaned job",
          [lifetime, signal, &started, &sawStop, &receiverGone](const Worker& worker, BMessage*) {
            signal->Update([&] { started = true; });
            signal->Wait([&] { return receiverGone; });
            sawStop = worker.Stopped();
          },
          BMessage('RSLT'), BMessenger(receiver_)),
      B_OK);
  lifetime.reset();
  ASSERT_TRUE(signal_.Wait([&] { return started; }));
  receiver_->Lock();
  receiver_->Quit();
  receiver_ = nullptr;
  signal_.Update([&] { receiverGone = true; });
  ASSERT_TRUE(signal_.Wait([&] { return ended; }));
  EXPECT_TRUE(sawStop);
}

TEST(Worker, RefusesAMissingJob) {
  EXPECT_EQ(Worker::Start("nothing", nullptr, BMessage('RSLT'), BMessenger()), B_BAD_VALUE);
}

}  // namespace
