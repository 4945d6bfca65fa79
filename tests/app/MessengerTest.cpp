#include <gtest/gtest.h>

#include "Watchdog.h"
#include "app/Looper.h"
#include "app/Messenger.h"

namespace {

class CountingLooper : public BLooper {
 public:
  explicit CountingLooper(Signal* signal) : BLooper("counting"), signal_(signal) {}
  void MessageReceived(BMessage* message) override {
    signal_->Update([&] { ++count; });
  }
  int count = 0;

 private:
  Signal* signal_;
};

TEST(Messenger, TargetsALiveLooperAndOutlivesIt) {
  Watchdog guard;
  Signal signal;
  auto* looper = new CountingLooper(&signal);
  looper->Run();
  status_t status = B_ERROR;
  BMessenger messenger(looper, nullptr, &status);
  EXPECT_EQ(status, B_OK);
  EXPECT_TRUE(messenger.IsValid());
  BLooper* found = nullptr;
  EXPECT_EQ(messenger.Target(&found), looper);
  EXPECT_EQ(found, looper);
  BMessenger copy = messenger;
  EXPECT_EQ(copy, messenger);
  EXPECT_NE(copy, BMessenger(nullptr, looper));  // the preferred handler is another target

  ASSERT_EQ(messenger.SendMessage('PING'), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return looper->count == 1; }));
  ASSERT_TRUE(messenger.LockTarget());
  looper->Quit();

  EXPECT_FALSE(messenger.IsValid());
  EXPECT_EQ(messenger.SendMessage('PING'), B_BAD_PORT_ID);
  EXPECT_FALSE(messenger.LockTarget());
  EXPECT_EQ(messenger.Target(&found), nullptr);
  EXPECT_EQ(found, nullptr);

  // A new looper, even at the same address, is not the old target.
  auto* successor = new CountingLooper(&signal);
  EXPECT_FALSE(messenger.IsValid());
  EXPECT_NE(BMessenger(successor), messenger);
  successor->Lock();
  successor->Quit();
}

TEST(Messenger, RefusesTargetsItCannotReach) {
  struct Cases {
    const char* label;
    std::function<status_t()> make;
    status_t expected;
  };
  BLooper looper("one"), other("two");
  BHandler loose("loose");
  BHandler member("member");
  looper.AddHandler(&member);
  std::vector<Cases> cases = {
      {"nothing",
       [] {
         status_t s = B_OK;
         BMessenger m(nullptr, nullptr, &s);
         return s;
       },
       B_BAD_VALUE},
      {"handler without a looper",
       [&] {
         status_t s = B_OK;
         BMessenger m(&loose, nullptr, &s);
         return s;
       },
       B_BAD_VALUE},
      {"handler of another looper",
       [&] {
         status_t s = B_OK;
         BMessenger m(&member, &other, &s);
         return s;
       },
       B_MISMATCHED_VALUES},
      {"handler in its looper",
       [&] {
         status_t s = B_ERROR;
         BMessenger m(&member, &looper, &s);
         return s;
       },
       B_OK},
  };
  for (const auto& row : cases) EXPECT_EQ(row.make(), row.expected) << row.label;
  EXPECT_EQ(BMessenger().SendMessage('NONE'), B_BAD_PORT_ID);
  EXPECT_FALSE(BMessenger().IsValid());
  looper.RemoveHandler(&member);
}

}  // namespace
