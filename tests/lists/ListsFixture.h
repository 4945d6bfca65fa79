#pragma once
// The fixture of the message list tests: a mail directory of its own below a temporary
// directory (installed as MailDir), an application driven by the test (offscreen) that records
// what reaches it, helpers that store messages through the store, and message windows that
// record what they are sent.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "app/WindowRoster.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/MsgListWin.h"
#include "msgwin/MsgWin.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"
#include "tests/store/MailSandbox.h"

// Stands for the reader's application: it routes what one window sends another as the reader
// does (app/WindowRoster.h) and keeps a copy of every other message it is handed.
class ListsApp : public BApplication {
 public:
  ListsApp() : BApplication("application/x-vnd.mobek-lists-test") {}
  void MessageReceived(BMessage* message) override;
  size_t Count(uint32 what) const;
  WindowRoster roster;
  std::vector<BMessage> received;
};

// A message window that records what it is sent and otherwise behaves as the real one; it
// shows the message `shown` (none when null), so it counts as a window of that message's area.
class RecordingMsgWin : public MsgWin {
 public:
  explicit RecordingMsgWin(entry_ref* shown = nullptr);
  void MessageReceived(BMessage* message) override;
  size_t Count(uint32 what) const;
  std::vector<BMessage> received;
};

// What a message is made of in a test.
struct TestMsg {
  std::string subject;
  time_t written = 1000000000;
  std::string to = "All";
  uint16 flags = 0;
  std::string from = "Ivan Petrov";
  std::string body = "Hello\n";
  std::string reply;       // the MSGID of the message answered
  std::string wholeMsgId;  // the whole MSGID, where the file name does not hold all of it
};

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The path of an area directory of the mail directory (made if need be), with its your-name.
  std::string MakeArea(const std::string& name, const std::string& yourName = "");
  // Saves a message into an area through the store; returns its MSGID (the file's name).
  std::string Store(const std::string& area, const TestMsg& msg);
  entry_ref RefFor(const std::string& path);
  // A shown list window of the area, with its rows read in.
  MsgListWin* OpenArea(const std::string& area);
  // Waits until the window has read its rows and handled everything queued.
  bool Settle(MsgListWin* window);
  // The subjects (or flag texts) of the rows, in order.
  static std::vector<std::string> Subjects(MsgListWin* window);
  static std::vector<std::string> Flags(MsgListWin* window);
  // The subjects of the rows, each after two blanks per level of its thread.
  static std::vector<std::string> Indented(MsgListWin* window);
  static MsgItem* Row(MsgListWin* window, int32 index);
  static uint16 FileFlags(const std::string& area, const std::string& msgId);
  // The files named by 'ARMS' messages that reached the application, in order.
  std::vector<std::string> ShownByApp() const;

  std::string root_;
  std::string areas_;
  std::unique_ptr<PrivateHome> home_;
  std::unique_ptr<MailSandbox> sandbox_;
  std::unique_ptr<ListsApp> app_;
  std::unique_ptr<TestDriver> driver_;
  std::atomic<uint32> serial_{0x1000};  // threads may store at once
};
