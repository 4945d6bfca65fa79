// A handler that stalls the main thread while a real import stores thousands of messages on
// the importer's saver threads, and another thread changes the flags of stored messages again
// and again: no key the user typed and no command sent meanwhile is lost, and the list ends
// with every row as its file holds it.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ListsFixture.h"
#include "interface/TextView.h"
#include "interface/Window.h"
#include "packets/CharSet.h"
#include "packets/Importer.h"
#include "store/Settings.h"
#include "tests/packets/import_packet_builder.h"

namespace {

constexpr int kImported = 2000;
constexpr int kReflagged = 50;  // stored before, flagged again and again during the import
constexpr int kCommands = 20;
constexpr uint32 kCommand = 'CMND';
constexpr uint32 kStall = 'STAL';

// A window whose one handler keeps the main thread, as a slow handler does, until `until`
// holds (a minute at most); `stalled` is set while it does.
class StallingWindow : public BWindow {
 public:
  StallingWindow(std::function<bool()> until, std::atomic<bool>* stalled)
      : BWindow(BRect(700, 500, 749, 549), "stall", B_TITLED_WINDOW, 0),
        until_(std::move(until)),
        stalled_(stalled) {
    Show();
  }
  void MessageReceived(BMessage* message) override {
    if (message->what != kStall) return BWindow::MessageReceived(message);
    *stalled_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!until_() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    *stalled_ = false;
  }

 private:
  std::function<bool()> until_;
  std::atomic<bool>* stalled_;
};

FidoAddr Address(const char* text) {
  FidoAddr address;
  address = text;
  return address;
}

int CountMessages(const std::string& dir) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().filename().string()[0] != '.') ++count;
  }
  return count;
}

}  // namespace

class ImportStallTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSET_DATA);
    inbound_ = root_ + "/Inbound";
    std::filesystem::create_directory(inbound_);
    std::filesystem::create_directory(root_ + "/Outbound");
    settings_.AddString(INBOUND, inbound_.c_str());
    settings_.AddString(OUTBOUND, (root_ + "/Outbound").c_str());
    settings_.AddString(ORIGIN, "Point of test");
  }
  void TearDown() override {
    ListsTest::TearDown();
    CharSet::SetCharSetDirectoryForTesting(nullptr);
  }

  std::string inbound_;
  BMessage settings_;
};

TEST_F(ImportStallTest, AStalledHandlerLosesNoKeyNoCommandAndNoRow) {
  const std::string area = MakeArea("FIDO.STALL", "Boris Point");
  std::vector<std::string> reflagged;
  for (int i = 0; i < kReflagged; ++i)
    reflagged.push_back(Store("FIDO.STALL", {"before " + std::to_string(i)}));
  MsgListWin* list = OpenArea("FIDO.STALL");
  ASSERT_EQ(list->List()->CountItems(), kReflagged);

  // A message window writing a new message in the area, its body focused for typing.
  auto* writer = new RecordingMsgWin();
  ASSERT_TRUE(driver_->RunUntilIdle());
  BMessage write(MSG_WRITE_MESSAGE);
  entry_ref areaRef = RefFor(area);
  write.AddRef("refs", &areaRef);
  writer->PostMessage(&write);
  ASSERT_TRUE(driver_->WaitFor([&] { return writer->IsEditing(); }));
  auto* body = dynamic_cast<BTextView*>(writer->FindView("Body"));
  ASSERT_NE(body, nullptr);
  writer->Lock();
  body->SetText("");
  body->MakeFocus(true);
  writer->Unlock();

  PacketBuilder packet;
  packet.Header(Address("2:500/17.0"), Address("2:500/17.3"));
  for (int i = 0; i < kImported; ++i) {
    FixtureMessage message;
    message.from = Address("2:500/1.0");
    message.to = Address("2:500/17.0");
    message.toName = i % 10 == 0 ? "Boris Point" : "All";
    message.subject = "Imported " + std::to_string(i);
    char msgId[32];
    std::snprintf(msgId, sizeof msgId, "2:500/1 %08x", i);
    message.text = EchoText("FIDO.STALL", msgId, "Line\r");
    packet.Message(message);
  }
  ASSERT_TRUE(packet.Terminator().WriteTo(inbound_ + "/stall.pkt"));

  // The handler holds the main thread until the savers have stored every message and the
  // other threads have done their part.
  std::atomic<bool> stalled{false};
  std::atomic<int> helpersDone{0};
  auto* stall = new StallingWindow(
      [&] { return helpersDone == 2 && CountMessages(area) >= kReflagged + kImported; }, &stalled);
  ASSERT_TRUE(driver_->RunUntilIdle());

  // While the main thread stalls: commands from another thread, flag changes of stored
  // messages from a third, the savers' notices from the importer's threads.
  std::thread commander([&] {
    while (!stalled) std::this_thread::yield();
    for (int i = 0; i < kCommands; ++i) {
      BMessage command(kCommand);
      command.AddInt32("n", i);
      EXPECT_EQ(writer->PostMessage(&command), B_OK) << i;
    }
    ++helpersDone;
  });
  std::thread flagger([&] {
    while (!stalled) std::this_thread::yield();
    for (int round = 0; round < 5; ++round) {
      for (const std::string& msgId : reflagged) {
        FidoMessage msg;
        if (msg.LoadHeader("FIDO.STALL", msgId.c_str()) != B_OK) continue;
        msg.flags = static_cast<uint16>(round % 2 == 0 ? MSGF_KEEP : MSGF_KEEP | MSGF_UNANSWERED);
        EXPECT_EQ(msg.UpdateFlags(), B_OK);
      }
    }
    ++helpersDone;
  });
  std::atomic<bool> importDone{false};
  driver_->AnswerAlert("OK");  // the import's summary
  new Importer(settings_, [&] { importDone = true; });
  stall->PostMessage(kStall);
  // Typed while the main thread stalls: Qt delivers them after the handler.
  const std::string typed = "The user goes on typing";
  for (char c : typed) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QCoreApplication::postEvent(
          body->Widget(),
          new QKeyEvent(
              type, c == ' ' ? Qt::Key_Space : Qt::Key_A + (std::tolower(c) - 'a'),
              std::isupper(static_cast<unsigned char>(c)) ? Qt::ShiftModifier : Qt::NoModifier,
              QString(QChar(c))));
    }
  }
  ASSERT_TRUE(driver_->WaitFor([&] { return importDone.load(); }, 120000));
  commander.join();
  flagger.join();
  ASSERT_TRUE(Settle(list));

  // Every key, every command, in order.
  writer->Lock();
  const std::string text = body->Text();
  writer->Unlock();
  EXPECT_EQ(text, typed);
  std::vector<int32> commands;
  for (const BMessage& m : writer->received)
    if (m.what == kCommand) commands.push_back(m.GetInt32("n", -1));
  ASSERT_EQ(commands.size(), static_cast<size_t>(kCommands));
  for (int i = 0; i < kCommands; ++i) EXPECT_EQ(commands[i], i);
  // Every row as its file holds it.
  ASSERT_EQ(list->List()->CountItems(), kReflagged + kImported);
  int differing = 0;
  for (int32 i = 0; i < list->List()->CountItems(); ++i) {
    const MsgItem* row = Row(list, i);
    FidoMessage stored;
    ASSERT_EQ(stored.LoadHeader("FIDO.STALL", row->MsgId()), B_OK) << row->MsgId();
    if (stored.flags != row->Flags() || std::strcmp(stored.subject, row->Subject()) != 0)
      ++differing;
  }
  EXPECT_EQ(differing, 0);
  for (const std::string& msgId : reflagged) EXPECT_EQ(FileFlags("FIDO.STALL", msgId), MSGF_KEEP);
}
