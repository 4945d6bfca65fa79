#include "ListsFixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoArea.h"
#include "store/MailStore.h"

void ListsApp::MessageReceived(BMessage* message) {
  if (roster.Note(*message)) return;
  if (const BMessenger target = roster.TargetOf(*message); target.IsValid()) {
    target.SendMessage(message);
    return;
  }
  received.push_back(*message);
}

size_t ListsApp::Count(uint32 what) const {
  size_t n = 0;
  for (const BMessage& m : received) n += m.what == what ? 1 : 0;
  return n;
}

RecordingMsgWin::RecordingMsgWin(entry_ref* shown) : MsgWin(nullptr, shown) {}

void RecordingMsgWin::MessageReceived(BMessage* message) {
  received.push_back(*message);
  MsgWin::MessageReceived(message);
}

size_t RecordingMsgWin::Count(uint32 what) const {
  size_t n = 0;
  for (const BMessage& m : received) n += m.what == what ? 1 : 0;
  return n;
}

void ListsTest::SetUp() {
  sandbox_ = std::make_unique<MailSandbox>("mobek-lists");
  ASSERT_TRUE(sandbox_->Ready());
  root_ = sandbox_->Root();
  areas_ = sandbox_->Areas();
  home_ = std::make_unique<PrivateHome>(root_);
  TestDriver::Prepare();
  app_ = std::make_unique<ListsApp>();
  driver_ = std::make_unique<TestDriver>(app_.get());
  ASSERT_TRUE(driver_->Start());
}

void ListsTest::TearDown() {
  driver_.reset();
  app_.reset();
  home_.reset();
  sandbox_.reset();
}

std::string ListsTest::MakeArea(const std::string& name, const std::string& yourName) {
  const std::string path = areas_ + "/" + name;
  std::filesystem::create_directories(path);
  if (!yourName.empty()) {
    FidoArea area;
    area.Load(name.c_str());
    std::strncpy(area.yourName, yourName.c_str(), sizeof area.yourName - 1);
    EXPECT_EQ(area.Save(), B_OK);
  }
  return path;
}

std::string ListsTest::Store(const std::string& area, const TestMsg& t) {
  FidoMessage msg;
  std::strncpy(msg.area, area.c_str(), sizeof msg.area - 1);
  std::snprintf(msg.msgId, sizeof msg.msgId, "2:5020\\1 %08X", serial_++);
  std::strncpy(msg.from, t.from.c_str(), sizeof msg.from - 1);
  std::strncpy(msg.to, t.to.c_str(), sizeof msg.to - 1);
  std::strncpy(msg.subject, t.subject.c_str(), sizeof msg.subject - 1);
  msg.fromAddr = "2:5020/1";
  msg.written = t.written;
  msg.flags = t.flags;
  std::strncpy(msg.reply, t.reply.c_str(), sizeof msg.reply - 1);
  std::strncpy(msg.wholeMsgId, t.wholeMsgId.c_str(), sizeof msg.wholeMsgId - 1);
  msg.SetBody(t.body.data(), t.body.size());
  EXPECT_EQ(msg.Save(), B_OK);
  return msg.msgId;
}

entry_ref ListsTest::RefFor(const std::string& path) {
  entry_ref ref;
  EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
  return ref;
}

MsgListWin* ListsTest::OpenArea(const std::string& area) {
  entry_ref ref = RefFor(areas_ + "/" + area);
  auto* window = new MsgListWin(nullptr, &ref);
  EXPECT_TRUE(Settle(window));
  return window;
}

bool ListsTest::Settle(MsgListWin* window) {
  return driver_->WaitFor(
      [this, window] { return driver_->RunUntilIdle() && window->IsSettled(); });
}

MsgItem* ListsTest::Row(MsgListWin* window, int32 index) {
  return static_cast<MsgItem*>(window->List()->ItemAt(index));
}

std::vector<std::string> ListsTest::Subjects(MsgListWin* window) {
  std::vector<std::string> subjects;
  for (int32 i = 0; i < window->List()->CountItems(); i++)
    subjects.push_back(Row(window, i)->Subject());
  return subjects;
}

std::vector<std::string> ListsTest::Flags(MsgListWin* window) {
  std::vector<std::string> flags;
  for (int32 i = 0; i < window->List()->CountItems(); i++)
    flags.push_back(Row(window, i)->FlagText());
  return flags;
}

std::vector<std::string> ListsTest::Indented(MsgListWin* window) {
  std::vector<std::string> rows;
  for (int32 i = 0; i < window->List()->CountItems(); i++)
    rows.push_back(std::string(2 * Row(window, i)->Depth(), ' ') + Row(window, i)->Subject());
  return rows;
}

uint16 ListsTest::FileFlags(const std::string& area, const std::string& msgId) {
  FidoMessage msg;
  EXPECT_EQ(msg.LoadHeader(area.c_str(), msgId.c_str()), B_OK);
  return msg.flags;
}

std::vector<std::string> ListsTest::ShownByApp() const {
  std::vector<std::string> shown;
  for (const BMessage& m : app_->received) {
    entry_ref ref;
    if (m.what == 'ARMS' && m.FindRef("refs", &ref) == B_OK) shown.push_back(ref.name);
  }
  return shown;
}
