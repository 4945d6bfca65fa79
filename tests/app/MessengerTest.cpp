#include <gtest/gtest.h>

#include <vector>

#include "Watchdog.h"
#include "app/Looper.h"
#include "app/Message.h"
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
  BLooper looper("one"), other("two");
  BHandler loose("loose");
  BHandler member("member");
  looper.AddHandler(&member);
  struct Case {
    const char* label;
    const BHandler* handler;
    const BLooper* looper;
    status_t expected;
  };
  const Case cases[] = {
      {"nothing", nullptr, nullptr, B_BAD_VALUE},
      {"handler without a looper", &loose, nullptr, B_BAD_VALUE},
      {"handler of another looper", &member, &other, B_MISMATCHED_VALUES},
      {"handler in its looper", &member, &looper, B_OK},
  };
  for (const Case& c : cases) {
    // Starts from another value than the expected one, so that the messenger must report it.
    status_t s = c.expected == B_OK ? B_ERROR : B_OK;
    BMessenger m(c.handler, c.looper, &s);
    EXPECT_EQ(s, c.expected) << c.label;
  }
  EXPECT_EQ(BMessenger().SendMessage('NONE'), B_BAD_PORT_ID);
  EXPECT_FALSE(BMessenger().IsValid());
  looper.RemoveHandler(&member);
}

// A window tells the application who it is by a messenger in its notice.
TEST(Messenger, TravelsInAMessageToTheSameTargetButIsNeverFlattened) {
  BLooper looper("carried");
  BHandler member("member");
  looper.AddHandler(&member);
  BMessage notice('WCLO');
  ASSERT_EQ(notice.AddMessenger("window", BMessenger(&looper)), B_OK);
  ASSERT_EQ(notice.AddMessenger("window", BMessenger(&member, &looper)), B_OK);
  notice.AddInt32("kind", 3);
  const BMessage copy(notice);
  BMessenger back;
  ASSERT_EQ(copy.FindMessenger("window", &back), B_OK);
  EXPECT_EQ(back, BMessenger(&looper));
  ASSERT_EQ(copy.FindMessenger("window", 1, &back), B_OK);
  EXPECT_EQ(back, BMessenger(&member, &looper));
  EXPECT_EQ(copy.FindMessenger("window", 2, &back), B_BAD_INDEX);
  EXPECT_EQ(copy.FindMessenger("kind", &back), B_BAD_TYPE);

  // Looper ids mean nothing to another process: the field stays behind, the rest travels.
  const std::vector<char> bytes = notice.Flatten();
  BMessage read;
  ASSERT_EQ(read.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  EXPECT_FALSE(read.HasData("window", B_ANY_TYPE));
  EXPECT_EQ(read.GetInt32("kind", 0), 3);
  looper.RemoveHandler(&member);
}

}  // namespace
