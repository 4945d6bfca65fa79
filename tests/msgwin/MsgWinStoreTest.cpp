// The message window and the store beside it: sending waits for the disk on a worker, not in
// the window; only Send writes an attach; a delete that fails is told; the window's view of a
// message follows the file whatever happens to the notices; the Delete key and "Mark as New".

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MsgWinFixture.h"
#include "interface/FilePanel.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/LocalAttach.h"
#include "tests/interface/RecordingWindow.h"
#include "tests/store/UndeletableFile.h"

namespace {

class MsgWinStoreTest : public MsgWinTest {
 protected:
  // A new message in `area`, typed and ready to send.
  MsgWin* Writing(const char* area) {
    MsgWin* window = Open();
    driver_->DropFiles(window, nullptr, {MailPath(area)});
    EXPECT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
    window->Lock();
    Field(window, "Subject")->SetText("Тема");
    Body(window)->SetText("\nТекст\n");
    window->Unlock();
    return window;
  }
  bool HasLocalAttach(const char* area, const char* msgId) {
    std::string path;
    return ReadLocalAttach(RefOf(area, msgId), &path) == B_OK;
  }
};

// The attribute index, held by another writer, keeps the send's worker waiting: the other
// windows go on meanwhile, and the window shows the message as sent only when it is stored.
TEST_F(MsgWinStoreTest, SendingWaitsForTheDiskOnAWorkerNotInTheWindow) {
  MakeArea("TEST", "Me", "2:250/17.4");
  BVolume volume(sandbox_->Dir());
  ASSERT_EQ(fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0), B_OK);
  MsgWin* window = Writing("TEST");
  auto* other = new RecordingWindow("other", BRect(300, 400, 399, 479));
  other->Show();
  sqlite3* index = nullptr;
  ASSERT_EQ(sqlite3_open((mailPath_ + "/.mobek-index").c_str(), &index), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(index, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  std::string titleMeanwhile;
  bool sendingMeanwhile = false;
  other->actions['PING'] = [&](BMessage*) {
    titleMeanwhile = window->Title();
    sendingMeanwhile = window->IsSending();
  };
  window->PostMessage(MSG_SEND);
  other->PostMessage('PING');
  const bool otherRan = driver_->WaitFor([&] { return other->handled.size() == 1; }, 3000);
  sqlite3_exec(index, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(index);
  EXPECT_TRUE(otherRan);
  EXPECT_TRUE(sendingMeanwhile);
  EXPECT_EQ(titleMeanwhile, "TEST");
  ASSERT_TRUE(driver_->WaitFor([&] { return !window->IsSending(); }, 15000));
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_FALSE(window->IsEditing());
  const std::string id = window->Message().msgId;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(std::string(window->Title()), "TEST, " + id);
  EXPECT_EQ(Stored("TEST", id.c_str()).flags, MSGF_EXPORT);
}

// Commands that come while the message is on its way wait for it, in order, and the window
// closes only once the message is stored.
TEST_F(MsgWinStoreTest, CommandsDuringASendWaitForIt) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MsgWin* window = Writing("TEST");
  window->PostMessage(MSG_SEND);
  window->PostMessage(MSG_TOGGLE_KEEP);
  window->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Windows().empty(); }));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MailPath("TEST"))) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') names.push_back(name);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Stored("TEST", names[0].c_str()).flags, MSGF_EXPORT | MSGF_KEEP);
}

// A stored message edited again gets its attach with the send, not before: an export in
// between takes the message as it was, without a file it does not name.
TEST_F(MsgWinStoreTest, AnAttachIsWrittenOnlyBySend) {
  MakeArea("TEST", "Me", "2:250/17.4");
  Store("TEST", "1", "Me", "2:250/17.4", "A", "old text", "\nold\n", MSGF_EXPORT);
  entry_ref ref = RefOf("TEST", "1");
  const std::string file = root_ + "/report.txt";
  { std::ofstream(file) << "report"; }
  MsgWin* window = Open(&ref);
  Menu(window, {"Message", "Edit enabled"});
  ASSERT_TRUE(window->IsEditing());
  Menu(window, {"Message", "File attach"});
  ASSERT_TRUE(driver_->ChooseFile(file));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "Subject") == "report.txt"; }));
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_EQ(FlagsText(window), "EF");
  // The file on disk is still the message as it was sent before.
  EXPECT_EQ(Stored("TEST", "1").flags, MSGF_EXPORT);
  EXPECT_FALSE(HasLocalAttach("TEST", "1"));
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  EXPECT_EQ(Stored("TEST", "1").flags, MSGF_EXPORT | MSGF_ATTACH);
  EXPECT_STREQ(Stored("TEST", "1").subject, "report.txt");
  EXPECT_TRUE(HasLocalAttach("TEST", "1"));
}

// A file that stays (a folder the user may not write) is still the message: the window says
// so and keeps showing it.
TEST_F(MsgWinStoreTest, ADeleteThatFailsIsToldAndTheMessageStays) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "2_250_1 5f3a", "A", "2:250/1", "Me", "Тема", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  UndeletableFile pinned(MailPath("TEST/2_250_1 5f3a"));
  if (!pinned.Held()) GTEST_SKIP() << "no way to keep a file from being deleted here";
  driver_->AnswerAlert("Delete");
  driver_->AnswerAlert("OK");
  Menu(window, {"Message", "Delete message"});
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  const std::string told = driver_->Alerts()[1].text;
  EXPECT_EQ(told.rfind("The message could not be deleted.\n(TEST, 2_250_1 5f3a: ", 0), 0u) << told;
  EXPECT_EQ(driver_->Alerts()[1].buttons, std::vector<std::string>{"OK"});
  EXPECT_STREQ(window->Title(), "TEST, 2_250_1 5f3a");
  EXPECT_EQ(FieldText(window, "Subject"), "Тема");
  EXPECT_TRUE(std::filesystem::exists(MailPath("TEST/2_250_1 5f3a")));
}

// The window's own writes and a change made elsewhere: whether a notice of its own writes is
// lost (a full queue once dropped the second of a send's two) or merged with the other's, the
// window ends showing what the file holds.
TEST_F(MsgWinStoreTest, ALostOrMergedOwnNoticeHidesNoChangeFromElsewhere) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::string file = root_ + "/report.txt";
  { std::ofstream(file) << "report"; }
  MsgWin* window = Writing("TEST");
  Menu(window, {"Message", "File attach"});
  ASSERT_TRUE(driver_->ChooseFile(file));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "Subject") == "report.txt"; }));
  // While the delete question holds the window, its queue fills to the last place behind the
  // send, which writes twice (the message, then its export flag).
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    for (int i = 0; i < B_LOOPER_PORT_DEFAULT_CAPACITY - 1; ++i) window->PostMessage('FILL');
    return 1;  // "Keep"
  });
  window->PostMessage(MSG_DELETE);
  window->PostMessage(MSG_SEND);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  ASSERT_FALSE(window->IsEditing());
  const std::string id = window->Message().msgId;
  ASSERT_FALSE(id.empty());
  // Changed elsewhere afterwards: the window shows it.
  FidoMessage elsewhere = Stored("TEST", id.c_str());
  elsewhere.SetBody("\nsecond\n", 8);
  ASSERT_EQ(elsewhere.Update(), B_OK);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_EQ(BodyText(window), "\nsecond\n");

  // The window's toggle and a change elsewhere before the window hears of either: one notice.
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    FidoMessage meanwhile = Stored("TEST", id.c_str());
    meanwhile.SetBody("\nthird\n", 7);
    EXPECT_EQ(meanwhile.Update(), B_OK);
    return 1;
  });
  window->PostMessage(MSG_TOGGLE_KEEP);
  window->PostMessage(MSG_DELETE);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_EQ(BodyText(window), "\nthird\n");
  EXPECT_EQ(window->Message().flags, MSGF_EXPORT | MSGF_ATTACH | MSGF_KEEP);
  EXPECT_EQ(Stored("TEST", id.c_str()).flags, MSGF_EXPORT | MSGF_ATTACH | MSGF_KEEP);
}

// The Delete key asks the delete question while the window only shows; while it edits, the
// key deletes text.
TEST_F(MsgWinStoreTest, TheDeleteKeyDeletesTheMessageShown) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  window->Lock();
  Body(window)->MakeFocus(true);
  window->Unlock();
  driver_->AnswerAlert("Keep");
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Delete), B_OK);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text,
            "Deleted messages can not be recovered.\nDelete the current message?");
  EXPECT_TRUE(std::filesystem::exists(MailPath("TEST/1")));
  driver_->AnswerAlert("Delete");
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Delete), B_OK);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_FALSE(std::filesystem::exists(MailPath("TEST/1")));
  EXPECT_STREQ(window->Title(), "Mobek message window");

  MsgWin* writing = Writing("TEST");
  ASSERT_TRUE(ControlDriver::ActivateWindow(writing));
  writing->Lock();
  Body(writing)->MakeFocus(true);
  Body(writing)->Select(1, 1);
  writing->Unlock();
  ASSERT_EQ(ControlDriver::PressKey(writing, Qt::Key_Delete), B_OK);
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  EXPECT_EQ(driver_->Alerts().size(), 2u);
  EXPECT_EQ(BodyText(writing), "\nекст\n");
}

// "Mark as New" makes the message shown new again, in its file.
TEST_F(MsgWinStoreTest, MarkAsNewMakesTheMessageNewAgain) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Someone", "s", "\nx\n", MSGF_NEW);
  MsgWin* window = Open();
  Post(window, MSG_READ_MESSAGE, &ref);
  ASSERT_EQ(Stored("TEST", "1").flags & MSGF_NEW, 0);
  const ControlDriver::MenuItemState item =
      ControlDriver::ReadMenuItem(window, {"Message", "Mark as New"});
  ASSERT_TRUE(item.found);
  EXPECT_TRUE(item.enabled);
  Menu(window, {"Message", "Mark as New"});
  EXPECT_EQ(Stored("TEST", "1").flags & MSGF_NEW, MSGF_NEW);
  EXPECT_EQ(window->Message().flags & MSGF_NEW, MSGF_NEW);
  // A message without a file stays as it is.
  MsgWin* writing = Writing("TEST");
  Menu(writing, {"Message", "Mark as New"});
  EXPECT_EQ(writing->Message().flags, MSGF_EXPORT);
}

}  // namespace
