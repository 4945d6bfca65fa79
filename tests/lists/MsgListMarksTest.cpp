// What the message list marks and changes: files the store has on their way are no rows, mail
// to the user is found in any letter case of any script, "All Read" asks before it changes
// more than one message, and "Mark as New" turns the selected message back to new.

#include <filesystem>

#include "ListsFixture.h"
#include "testing/ControlDriver.h"

namespace fs = std::filesystem;

namespace {

using MsgListMarksTest = ListsTest;

}  // namespace

TEST_F(MsgListMarksTest, FilesTheStoreHasOnTheirWayAreNoRows) {
  MakeArea("FIDO");
  Store("FIDO", {.subject = "kept"});
  // What a crash leaves of a message on its way to its name: a whole message file whose name
  // starts with a dot.
  const std::string passing = Store("FIDO", {.subject = "passing"});
  fs::rename(areas_ + "/FIDO/" + passing, areas_ + "/FIDO/.mobek-pending-1");
  MsgListWin* window = OpenArea("FIDO");
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"kept"}));

  // Nor does a notice that names one bring it in.
  BMessage notice('mchg');
  entry_ref ref = RefFor(areas_ + "/FIDO/.mobek-pending-1");
  notice.AddRef("refs", &ref);
  notice.AddString("Area", "FIDO");
  notice.AddString("MsgID", ".mobek-pending-1");
  window->PostMessage(&notice);
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"kept"}));
}

TEST_F(MsgListMarksTest, MailToTheUserIsFoundInAnyLetterCaseAndAllReadMarksItUnanswered) {
  MakeArea("RU.TALKS", "иван петров");
  const std::string upper =
      Store("RU.TALKS", {.subject = "a", .to = "ИВАН ПЕТРОВ", .flags = MSGF_NEW});
  const std::string other =
      Store("RU.TALKS", {.subject = "b", .to = "Иван Сидоров", .flags = MSGF_NEW});
  MsgListWin* window = OpenArea("RU.TALKS");
  ASSERT_EQ(Subjects(window), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Row(window, 0)->ToUser());
  EXPECT_FALSE(Row(window, 1)->ToUser());
  // One that arrives while the list is open is found the same way.
  Store("RU.TALKS", {.subject = "c", .to = "Иван ПЕТРОВ", .flags = MSGF_NEW});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 3; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_TRUE(Row(window, 2)->ToUser());

  driver_->AnswerAlert("Mark Read");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "All Read"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[2] == "__U__"; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Flags(window), (std::vector<std::string>{"__U__", "_____", "__U__"}));
  EXPECT_EQ(FileFlags("RU.TALKS", upper), MSGF_UNANSWERED);
  EXPECT_EQ(FileFlags("RU.TALKS", other), 0);
}

TEST_F(MsgListMarksTest, AllReadAsksBeforeItChangesMoreThanOneMessage) {
  MakeArea("FIDO");
  std::vector<std::string> ids;
  for (const char* subject : {"a", "b", "c"})
    ids.push_back(Store("FIDO", {.subject = subject, .flags = MSGF_NEW}));
  Store("FIDO", {.subject = "d"});
  MsgListWin* window = OpenArea("FIDO");

  // Ctrl+A asks; "Cancel" leaves everything as it was.
  driver_->AnswerAlert("Cancel");
  ASSERT_EQ(ControlDriver::PressShortcut(window, 'a'), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Alerts().size() == 1; }));
  ASSERT_TRUE(Settle(window));
  const TestDriver::AlertRecord& asked = driver_->Alerts()[0];
  EXPECT_EQ(asked.title, "Mobek");
  EXPECT_EQ(asked.text, "Mark all 3 messages of FIDO as read?");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Mark Read", "Cancel"}));
  EXPECT_EQ(Flags(window), (std::vector<std::string>{"N____", "N____", "N____", "_____"}));
  for (const std::string& id : ids) EXPECT_EQ(FileFlags("FIDO", id), MSGF_NEW);

  driver_->AnswerAlert("Mark Read");
  ASSERT_EQ(ControlDriver::PressShortcut(window, 'a'), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[2] == "_____"; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Flags(window), (std::vector<std::string>{"_____", "_____", "_____", "_____"}));
  for (const std::string& id : ids) EXPECT_EQ(FileFlags("FIDO", id), 0);

  // One new message is marked without a question (an unscripted alert would fail the test).
  Store("FIDO", {.subject = "e", .flags = MSGF_NEW});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 5; }));
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "All Read"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[4] == "_____"; }));
  EXPECT_EQ(driver_->Alerts().size(), 2u);
}

TEST_F(MsgListMarksTest, MarkAsNewTurnsTheSelectedMessageBackToNew) {
  MakeArea("FIDO");
  Store("FIDO", {.subject = "a"});
  const std::string kept = Store("FIDO", {.subject = "b", .flags = MSGF_KEEP | MSGF_UNANSWERED});
  MsgListWin* window = OpenArea("FIDO");
  // Nothing selected: nothing to turn.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "Mark as New"}), B_OK);
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Flags(window), (std::vector<std::string>{"_____", "__UK_"}));

  ASSERT_EQ(ControlDriver::ClickRow(window->List(), 1), B_OK);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "Mark as New"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[1] == "N_UK_"; }));
  EXPECT_EQ(FileFlags("FIDO", kept), MSGF_NEW | MSGF_KEEP | MSGF_UNANSWERED);
  EXPECT_EQ(Flags(window)[0], "_____");
}
