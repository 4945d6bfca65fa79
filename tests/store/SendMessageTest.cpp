// Sending without a window: the message is stored flagged for export with its local attach and
// a netmail area it opens, and the windows hear of it.

#include "store/SendMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/Application.h"
#include "app/Looper.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/LocalAttach.h"
#include "tests/store/StoreFixture.h"

namespace {

// A window as the store sees one: it counts the change notices it is sent.
class NoticeCounter : public BLooper {
 public:
  NoticeCounter() : BLooper("notice counter") {}
  void MessageReceived(BMessage* message) override {
    if (message->what != 'mchg') return;
    std::lock_guard<std::mutex> hold(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Waits until `count` notices came, then a little longer for any that should not.
  int32 CountAfter(int32 count) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, std::chrono::seconds(5), [&] { return count_ >= count; });
    changed_.wait_for(hold, std::chrono::milliseconds(50), [&] { return count_ > count; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32 count_ = 0;
};

class SendMessageTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    app_ = new BApplication("application/x-vnd.mobek-send-test");
    counter_ = new NoticeCounter();
    counter_->Run();
    app_->AddWindow(counter_);
  }
  void TearDown() override {
    app_->RemoveWindow(counter_);
    counter_->Lock();
    counter_->Quit();
    delete app_;
    StoreTest::TearDown();
  }

  static FidoMessage Outgoing(const char* area) {
    FidoMessage msg;
    std::strcpy(msg.area, area);
    std::strcpy(msg.from, "Boris Point");
    msg.fromAddr = "2:5020/17.4";
    std::strcpy(msg.to, "All");
    msg.toAddr = "2:5020/17.0";
    std::strcpy(msg.subject, "Hello");
    msg.flags = MSGF_EXPORT;
    msg.written = 1700000000;
    EXPECT_EQ(msg.SetBody("\nHello all\n", 11), B_OK);
    return msg;
  }

  static FidoMessage Stored(const FidoMessage& sent) {
    FidoMessage stored;
    EXPECT_EQ(stored.Load(sent.area, sent.msgId), B_OK);
    return stored;
  }

  BApplication* app_ = nullptr;
  NoticeCounter* counter_ = nullptr;
};

TEST_F(SendMessageTest, AMessageIsStoredFlaggedForExportWithOneNotice) {
  std::filesystem::create_directory(MailPath("FIDO.TEST"));
  FidoMessage msg = Outgoing("FIDO.TEST");
  ASSERT_EQ(SendMessage(&msg, SendExtras()), B_OK);
  EXPECT_EQ(counter_->CountAfter(1), 1);
  ASSERT_NE(msg.msgId[0], '\0');
  const FidoMessage stored = Stored(msg);
  EXPECT_EQ(stored.flags, MSGF_EXPORT);
  EXPECT_STREQ(stored.body, "\nHello all\n");

  // Sent again (edited): the stored file is replaced, not doubled.
  const std::string first = msg.msgId;
  ASSERT_EQ(msg.SetBody("\nHello again\n", 13), B_OK);
  ASSERT_EQ(SendMessage(&msg, SendExtras()), B_OK);
  EXPECT_EQ(msg.msgId, first);
  EXPECT_STREQ(Stored(msg).body, "\nHello again\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(MailPath("FIDO.TEST")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SendMessageTest, AnAttachAndANewNetmailAreaGoWithTheMessageAndTheFlagComesLast) {
  std::filesystem::create_directory(MailPath("FIDO.TEST"));
  const std::string attached = root_ + "/report.txt";
  std::ofstream(attached) << "report";
  FidoArea netmail;
  std::strcpy(netmail.name, "NET_2_5020_17_4");
  netmail.yourAddr = "2:5020/17.4";
  netmail.exportAddr = "2:5020/17.0";
  std::strcpy(netmail.yourName, "Boris Point");
  SendExtras extras;
  extras.newArea = &netmail;
  extras.localAttach = attached;
  FidoMessage msg = Outgoing("NET_2_5020_17_4");
  msg.flags |= MSGF_ATTACH;
  ASSERT_EQ(SendMessage(&msg, extras), B_OK);
  // The save without the export flag, then the flag: the windows hear of one or both.
  EXPECT_GE(counter_->CountAfter(1), 1);
  EXPECT_EQ(Stored(msg).flags, MSGF_EXPORT | MSGF_ATTACH);
  FidoArea made;
  ASSERT_EQ(made.Load("NET_2_5020_17_4"), B_OK);
  EXPECT_EQ(made.exportAddr, netmail.exportAddr);
  EXPECT_STREQ(made.yourName, "Boris Point");
  std::string recorded;
  BEntry entry((MailPath("NET_2_5020_17_4") + "/" + msg.msgId).c_str());
  entry_ref ref;
  ASSERT_EQ(entry.GetRef(&ref), B_OK);
  ASSERT_EQ(ReadLocalAttach(ref, &recorded), B_OK);
  EXPECT_EQ(recorded, attached);
}

TEST_F(SendMessageTest, AnAreaThatExistsKeepsItsOwnSettings) {
  FidoArea own;
  std::strcpy(own.name, "NET_2_5020_17_4");
  std::strcpy(own.yourName, "Own Name");
  std::filesystem::create_directory(MailPath(own.name));
  ASSERT_EQ(own.Save(), B_OK);
  FidoArea other = own;
  std::strcpy(other.yourName, "Other Name");
  SendExtras extras;
  extras.newArea = &other;
  FidoMessage msg = Outgoing(own.name);
  ASSERT_EQ(SendMessage(&msg, extras), B_OK);
  FidoArea stored;
  ASSERT_EQ(stored.Load(own.name), B_OK);
  EXPECT_STREQ(stored.yourName, "Own Name");
}

TEST_F(SendMessageTest, AMessageThatCannotBeStoredIsAnErrorWithoutNotices) {
  // The area's place is taken by a plain file.
  std::ofstream(MailPath("TAKEN")) << "not a directory";
  FidoMessage msg = Outgoing("TAKEN");
  EXPECT_NE(SendMessage(&msg, SendExtras()), B_OK);
  EXPECT_EQ(counter_->CountAfter(0), 0);

  // An attach that is no plain absolute path is refused, and the message is not left flagged.
  std::filesystem::create_directory(MailPath("FIDO.TEST"));
  FidoMessage attaching = Outgoing("FIDO.TEST");
  attaching.flags |= MSGF_ATTACH;
  SendExtras extras;
  extras.localAttach = "relative/path";
  EXPECT_EQ(SendMessage(&attaching, extras), B_BAD_VALUE);
  EXPECT_EQ(Stored(attaching).flags & MSGF_EXPORT, 0);
}

}  // namespace
