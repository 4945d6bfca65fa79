// The message window: its layout and menus, reading and showing a message, the display
// switches, the keys of a read-only body, the store's notifications, closing and restoring.

#include <fstream>
#include <string>

#include "MsgWinFixture.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "lists/MsgListReader.h"
#include "lists/MsgListWin.h"

namespace {

using Path = ControlDriver::MenuPath;

const char* const kBody = "\nHello\n\x01MSGID: 2:2/2 1\nBye\n\nSEEN-BY: 1/1\n\x01PATH: 1/1\n";

TEST_F(MsgWinTest, EmptyWindowAtTheDefaultPlace) {
  MsgWin* window = Open();
  EXPECT_STREQ(window->Title(), "Mobek message window");
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(5, 25));
  EXPECT_EQ(window->Frame().Width(), 600);
  EXPECT_EQ(window->Frame().Height(), 300);
  EXPECT_EQ(FlagsText(window), "ENU");
  EXPECT_FALSE(window->IsEditing());
  // Read-only, not disabled: the text shows in the normal colours and can be copied.
  for (const char* label : {"From", "To", "Subject", "Written", "Changed"}) {
    EXPECT_FALSE(Field(window, label)->IsEditable()) << label;
    EXPECT_TRUE(Field(window, label)->IsEnabled()) << label;
  }
  EXPECT_FALSE(Body(window)->IsEditable());
  EXPECT_FALSE(Enabled(window, {"File", "Save as…"}));
  EXPECT_FALSE(Enabled(window, {"Window", "Show Text-styles"}));
  EXPECT_FALSE(Enabled(window, {"File", "Send message"}));
  EXPECT_FALSE(Enabled(window, {"Message", "Cut"}));
  EXPECT_TRUE(Enabled(window, {"Message", "Copy"}));
  EXPECT_TRUE(Enabled(window, {"Window", "Show Kludges"}));
  // The shared entries sit in both menus.
  EXPECT_TRUE(ControlDriver::ReadMenuItem(window, {"File", "Import…"}).found);
  EXPECT_TRUE(ControlDriver::ReadMenuItem(window, {"Window", "Next window"}).found);
}

TEST_F(MsgWinTest, ShortcutsAsTheMenusName) {
  MsgWin* window = Open();
  const std::pair<Path, const char*> cases[] = {
      {{"File", "Reply to message"}, "Ctrl+R"},
      {{"File", "Matrix Reply"}, "Ctrl+M"},
      {{"File", "Send message"}, "Ctrl+S"},
      {{"Message", "Next message"}, "Ctrl+."},
      {{"Message", "Next new message"}, "Ctrl+Alt+."},
      {{"Message", "Delete message"}, "Ctrl+Alt+X"},
      {{"Message", "Toggle Keep"}, "Ctrl+K"},
  };
  for (const auto& [path, shortcut] : cases) {
    EXPECT_EQ(ControlDriver::ReadMenuItem(window, path).shortcut, shortcut) << path[1];
  }
}

// In the default font nothing of the header is cut: every label, the time and an address fit.
TEST_F(MsgWinTest, HeaderFitsItsTexts) {
  MakeArea("TEST", "Point", "2:5020/1234.56");
  entry_ref ref = Store("TEST", "1", "Somebody", "2:5020/1234.56", "Point", "Hi", "\nText\n");
  MsgWin* window = Open(&ref);
  window->Lock();
  for (const char* label : {"From", "To", "Subject", "Fido", "Written", "Changed"}) {
    BTextControl* field = Field(window, label);
    ASSERT_NE(field, nullptr) << label;
    EXPECT_GE(field->Divider(), field->StringWidth(label)) << label;
    if (std::strcmp(label, "Fido") == 0 || std::strcmp(label, "Written") == 0) {
      EXPECT_GE(field->Bounds().Width() - field->Divider(), field->StringWidth(field->Text()))
          << label << ": " << field->Text();
    }
  }
  // Rows: the three fields of a row share their top; the subject row lies below both.
  EXPECT_EQ(Field(window, "From")->Frame().top, Field(window, "Written")->Frame().top);
  EXPECT_GT(Field(window, "Subject")->Frame().top, Field(window, "To")->Frame().top);
  window->Unlock();
  // Widening the window stretches the name fields only.
  window->Lock();
  const float nameWidth = Field(window, "From")->Frame().Width();
  const float addrWidth = Field(window, "Fido")->Frame().Width();
  window->ResizeBy(100, 0);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  window->Lock();
  EXPECT_EQ(Field(window, "From")->Frame().Width(), nameWidth + 100);
  EXPECT_EQ(Field(window, "Fido")->Frame().Width(), addrWidth);
  // The body wraps at its own width, its text a margin away from its frame.
  EXPECT_EQ(Body(window)->TextRect().right, Body(window)->Frame().Width());
  EXPECT_GT(Body(window)->TextRect().left, 0);
  EXPECT_GT(Body(window)->TextRect().top, 0);
  window->Unlock();
}

// Made as small as it goes, the window still shows every label whole, a name in the name
// fields, the fields side by side, and lines of the body.
TEST_F(MsgWinTest, TheSmallestWindowKeepsEveryLabel) {
  MakeArea("TEST", "Point", "2:5020/1234.56");
  entry_ref ref =
      Store("TEST", "1", "Александр Петров", "2:5020/1234.56", "Point", "Hi", "\nText\n");
  MsgWin* window = Open(&ref);
  window->Lock();
  window->ResizeTo(0, 0);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  window->Lock();
  EXPECT_LT(window->Frame().Width(), 600);
  for (const char* label : {"From", "To", "Subject", "Fido", "Written", "Changed"}) {
    BTextControl* field = Field(window, label);
    EXPECT_GE(field->Divider(), field->StringWidth(label)) << label;
    EXPECT_GE(field->Bounds().Width() - field->Divider(), field->StringWidth(field->Text()))
        << label << ": " << field->Text();
  }
  EXPECT_LT(Field(window, "From")->Frame().right, Field(window, "Fido")->Frame().left);
  EXPECT_LT(Field(window, "Fido")->Frame().right, Field(window, "Written")->Frame().left);
  EXPECT_GE(Body(window)->Bounds().Height(), 3 * Body(window)->LineHeight());
  window->Unlock();
}

TEST_F(MsgWinTest, ReadingShowsTheMessage) {
  MakeArea("TEST", "Point Иванов", "2:250/17.4");
  entry_ref ref =
      Store("TEST", "2_250_1 abc", "Пётр Сидоров", "2:250/1.0", "Point Иванов", "Привет", kBody);
  MsgWin* window = Open();
  Post(window, 'ARMS', &ref);
  EXPECT_STREQ(window->Title(), "TEST, 2_250_1 abc");
  EXPECT_EQ(FieldText(window, "From"), "Пётр Сидоров");
  EXPECT_EQ(FieldText(window, "To"), "Point Иванов");
  EXPECT_EQ(FieldText(window, "Subject"), "Привет");
  window->Lock();
  EXPECT_STREQ(Field(window, "Fido", 0)->Text(), "2:250/1.0");
  window->Unlock();
  EXPECT_FALSE(FieldText(window, "Written").empty());
  EXPECT_EQ(BodyText(window), "\nHello\nBye\n\n");
  EXPECT_EQ(ControlDriver::ShownText(Body(window)), "\nHello\nBye\n\n");
  EXPECT_TRUE(driver_->Alerts().empty());
}

// A new message addressed to the area's own name in another letter case becomes unanswered
// and stops being new, in the record and in its file.
TEST_F(MsgWinTest, NewMessageToMeBecomesUnanswered) {
  MakeArea("TEST", "Пётр Иванов", "2:250/17.4");
  entry_ref mine = Store("TEST", "1", "A", "2:250/1", "пётр иванов", "s", "\nx\n");
  entry_ref other = Store("TEST", "2", "A", "2:250/1", "Somebody", "s", "\nx\n");
  MsgWin* window = Open();
  Post(window, 'ARMS', &mine);
  EXPECT_EQ(FlagsText(window), "U");
  EXPECT_EQ(window->Message().flags, MSGF_UNANSWERED);
  EXPECT_EQ(Stored("TEST", "1").flags, MSGF_UNANSWERED);
  Post(window, 'ARMS', &other);
  EXPECT_EQ(FlagsText(window), "");
  EXPECT_EQ(Stored("TEST", "2").flags, 0);
}

TEST_F(MsgWinTest, FlagLettersInTheirOrder) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::pair<uint16, const char*> cases[] = {
      {MSGF_EXPORT | MSGF_KEEP, "EK"},
      {MSGF_UNANSWERED | MSGF_ATTACH, "UF"},
      {MSGF_ATTACH | MSGF_KEEP | MSGF_EXPORT | MSGF_UNANSWERED, "UEKF"},
  };
  MsgWin* window = Open();
  int id = 0;
  for (const auto& [flags, letters] : cases) {
    const std::string msgId = std::to_string(++id);
    entry_ref ref = Store("TEST", msgId.c_str(), "A", "2:250/1", "B", "s", "\nx\n", flags);
    Post(window, 'ARMS', &ref);
    EXPECT_EQ(FlagsText(window), letters);
  }
}

TEST_F(MsgWinTest, NotAMessageFileKeepsTheDisplay) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "Subject", "\nx\n");
  MsgWin* window = Open(&ref);
  const std::string junk = root_ + "/junk.txt";
  { std::ofstream(junk) << "plain"; }
  BEntry entry(junk.c_str());
  entry_ref junkRef;
  ASSERT_EQ(entry.GetRef(&junkRef), B_OK);
  driver_->AnswerAlert("OK");
  Post(window, 'ARMS', &junkRef);
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text, "Error loading message.\n(no Fido message?)");
  EXPECT_EQ(driver_->Alerts()[0].title, "Mobek");
  EXPECT_EQ(driver_->Alerts()[0].kind, B_WARNING_ALERT);
  EXPECT_STREQ(window->Title(), "TEST, 1");
}

TEST_F(MsgWinTest, DisplaySwitchesShowTheHiddenLines) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", kBody);
  MsgWin* window = Open(&ref);
  EXPECT_EQ(BodyText(window), "\nHello\nBye\n\n");
  Menu(window, {"Window", "Show Kludges"});
  EXPECT_TRUE(Marked(window, {"Window", "Show Kludges"}));
  EXPECT_EQ(BodyText(window), "\nHello\n@MSGID: 2:2/2 1\nBye\n\n");
  Menu(window, {"Window", "Show SEEN-BY"});
  EXPECT_EQ(BodyText(window), "\nHello\n@MSGID: 2:2/2 1\nBye\n\nSEEN-BY: 1/1\n");
  Menu(window, {"Window", "Show PATH"});
  EXPECT_EQ(BodyText(window), "\nHello\n@MSGID: 2:2/2 1\nBye\n\nSEEN-BY: 1/1\nPATH: 1/1\n");
  Menu(window, {"Window", "Show Kludges"});
  EXPECT_EQ(BodyText(window), "\nHello\nBye\n\nSEEN-BY: 1/1\nPATH: 1/1\n");
  // The marks stay across messages.
  entry_ref next = Store("TEST", "2", "A", "2:250/1", "B", "s", kBody);
  Post(window, 'ARMS', &next);
  EXPECT_EQ(BodyText(window), "\nHello\nBye\n\nSEEN-BY: 1/1\nPATH: 1/1\n");
}

TEST_F(MsgWinTest, ReadOnlyBodyScrollsWithKeysOnly) {
  MakeArea("TEST", "Me", "2:250/17.4");
  std::string body = "\n";
  for (int i = 0; i < 200; ++i) body += "Line " + std::to_string(i) + "\n";
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", body);
  MsgWin* window = Open(&ref);
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  window->Lock();
  Body(window)->MakeFocus(true);
  BScrollBar* bar = dynamic_cast<BScrollView*>(Body(window)->Parent())->ScrollBar(B_VERTICAL);
  float small = 0, big = 0;
  bar->GetSteps(&small, &big);
  window->Unlock();
  ASSERT_GT(big, small);
  auto value = [&] {
    window->Lock();
    const float v = bar->Value();
    window->Unlock();
    return v;
  };
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_PageDown), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(value(), big);
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Down), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(value(), big + small);
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Up), B_OK);
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_PageUp), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(value(), 0);
  // Letters, space, Home and End neither edit nor scroll.
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_PageDown), B_OK);
  for (int key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Space}) {
    ASSERT_EQ(ControlDriver::PressKey(window, key), B_OK);
  }
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Q, 0, "q"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(value(), big);
  EXPECT_EQ(BodyText(window), body);
}

// A change made elsewhere is shown even right after a display; the window's own flag writes
// are not reloaded.
TEST_F(MsgWinTest, ChangesFromElsewhereShowAtOnce) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  FidoMessage elsewhere = Stored("TEST", "1");
  elsewhere.flags = MSGF_KEEP;
  ASSERT_EQ(elsewhere.UpdateFlags(), B_OK);  // well within a second of the display
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(FlagsText(window), "K");
  // Replaced from elsewhere: the new text shows.
  FidoMessage edited = Stored("TEST", "1");
  edited.SetBody("\nchanged\n", 9);
  ASSERT_EQ(edited.Update(), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(BodyText(window), "\nchanged\n");
  // The window's own toggle does not reload: the user's selection stays.
  window->Lock();
  Body(window)->Select(1, 4);
  window->Unlock();
  Menu(window, {"Message", "Toggle Unanswered"});
  EXPECT_EQ(FlagsText(window), "UK");
  EXPECT_EQ(Stored("TEST", "1").flags, MSGF_KEEP | MSGF_UNANSWERED);
  window->Lock();
  int32 start = 0, end = 0;
  Body(window)->GetSelection(&start, &end);
  window->Unlock();
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
  // A notice for another message changes nothing.
  Store("TEST", "2", "C", "2:250/1", "D", "other", "\ny\n");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(window->Title(), "TEST, 1");
}

TEST_F(MsgWinTest, DeletedElsewhereEmptiesTheWindow) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", "\nx\n", MSGF_KEEP);
  MsgWin* window = Open(&ref);
  FidoMessage elsewhere = Stored("TEST", "1");
  ASSERT_EQ(elsewhere.Delete(), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  // A window without a message, as a new one shows it: no title of a message, no dates.
  EXPECT_STREQ(window->Title(), "Mobek message window");
  EXPECT_EQ(FlagsText(window), "");
  EXPECT_EQ(FieldText(window, "Changed"), "");
  EXPECT_EQ(FieldText(window, "Written"), "");
  EXPECT_EQ(FieldText(window, "From"), "");
  EXPECT_EQ(BodyText(window), "");
}

// Typing in progress survives a change and a deletion of the message being edited.
TEST_F(MsgWinTest, EditingKeepsTheUsersTyping) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "Me", "2:250/17.4", "B", "Тема", "\nold\n", MSGF_EXPORT);
  MsgWin* window = Open(&ref);
  Menu(window, {"Message", "Edit enabled"});
  ASSERT_TRUE(window->IsEditing());
  window->Lock();
  Body(window)->SetText("\nновый текст\n");
  Field(window, "Subject")->SetText("Новая тема");
  window->Unlock();
  FidoMessage elsewhere = Stored("TEST", "1");
  elsewhere.flags = MSGF_EXPORT | MSGF_KEEP;
  ASSERT_EQ(elsewhere.UpdateFlags(), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(window->IsEditing());
  EXPECT_EQ(BodyText(window), "\nновый текст\n");
  EXPECT_EQ(FieldText(window, "Subject"), "Новая тема");
  ASSERT_EQ(elsewhere.Delete(), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(window->IsEditing());
  EXPECT_EQ(BodyText(window), "\nновый текст\n");
  EXPECT_STREQ(window->Title(), "TEST");
  // Sending saves it as a new message.
  Menu(window, {"File", "Send message"});
  EXPECT_FALSE(window->IsEditing());
  const FidoMessage sent = window->Message();
  EXPECT_STRNE(sent.msgId, "");
  EXPECT_STRNE(sent.msgId, "1");
  EXPECT_STREQ(Stored("TEST", sent.msgId).subject, "Новая тема");
}

TEST_F(MsgWinTest, LongMessageShowsWhole) {
  MakeArea("TEST", "Me", "2:250/17.4");
  std::string body = "\n";
  while (body.size() < 120000) body += "Длинное письмо, строка за строкой.\n";
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", body);
  MsgWin* window = Open(&ref);
  EXPECT_EQ(BodyText(window), body);
  EXPECT_EQ(ControlDriver::ShownText(Body(window)), body);
}

// A list window of an area that records what it is sent, beside what its own worker tells it.
class RecordingListWin : public MsgListWin {
 public:
  explicit RecordingListWin(entry_ref* area) : MsgListWin(nullptr, area) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == MSGLIST_BATCH)
      MsgListWin::MessageReceived(message);
    else
      received.push_back(message->what);
  }
  std::vector<uint32> received;
};

TEST_F(MsgWinTest, NextAndPreviousGoToTheListOfTheArea) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MakeArea("OTHER", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "B", "s", "\nx\n");
  entry_ref otherArea;
  entry_ref testArea;
  ASSERT_EQ(get_ref_for_path(MailPath("OTHER").c_str(), &otherArea), B_OK);
  ASSERT_EQ(get_ref_for_path(MailPath("TEST").c_str(), &testArea), B_OK);
  auto* other = new RecordingListWin(&otherArea);
  auto* list = new RecordingListWin(&testArea);
  MsgWin* window = Open(&ref);
  Menu(window, {"Message", "Next message"});
  Menu(window, {"Message", "Previous message"});
  Menu(window, {"Message", "Next new message"});
  Menu(window, {"Message", "Previous new message"});
  EXPECT_EQ(list->received, (std::vector<uint32>{'ANMS', 'APMS', 'ANNM', 'APNM'}));
  EXPECT_TRUE(other->received.empty());
  EXPECT_TRUE(app_->handled.empty());
}

TEST_F(MsgWinTest, SharedEntriesReachTheApplication) {
  MsgWin* window = Open();
  Menu(window, {"File", "Export"});
  Menu(window, {"Window", "Next window"});
  EXPECT_EQ(app_->handled, (std::vector<uint32>{'AEXP', 'ANXW'}));
}

TEST_F(MsgWinTest, DroppedMessageFileIsShown) {
  MakeArea("TEST", "Me", "2:250/17.4");
  Store("TEST", "1", "Отправитель", "2:250/1", "B", "s", "\nx\n");
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {mailPath_ + "/TEST/1"});
  ASSERT_TRUE(driver_->WaitFor([&] { return std::string(window->Title()) == "TEST, 1"; }));
  EXPECT_EQ(FieldText(window, "From"), "Отправитель");
}

// Files opened with the program arrive as refs: a message file is shown, a directory starts a
// new message there.
TEST_F(MsgWinTest, OpenedFilesAreShownOrWrittenIn) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "Отправитель", "2:250/1", "B", "s", "\nx\n");
  MsgWin* window = Open();
  Post(window, B_REFS_RECEIVED, &ref);
  EXPECT_STREQ(window->Title(), "TEST, 1");
  entry_ref area;
  ASSERT_EQ(BEntry(MailPath("TEST").c_str()).GetRef(&area), B_OK);
  Post(window, B_REFS_RECEIVED, &area);
  EXPECT_TRUE(window->IsEditing());
  EXPECT_STREQ(window->Message().area, "TEST");
  // Without refs nothing happens.
  driver_->AnswerAlert("Keep");
  Post(window, 'ARMS');
  EXPECT_TRUE(window->IsEditing());
}

TEST_F(MsgWinTest, ClosingAskesWhileEditing) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "Me", "2:250/17.4", "B", "s", "\nx\n", MSGF_EXPORT);
  MsgWin* window = Open(&ref);
  new MsgWin(nullptr, nullptr);  // so closing does not end the application
  ASSERT_TRUE(driver_->RunUntilIdle());
  Menu(window, {"Message", "Edit enabled"});
  driver_->AnswerAlert("Keep");
  driver_->CloseWindow(window);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text,
            "Message is not send yet.\nDo you want to discard the changes?");
  EXPECT_EQ(driver_->Alerts()[0].buttons, (std::vector<std::string>{"Discard", "Keep"}));
  EXPECT_EQ(driver_->Windows().size(), 2u);
  EXPECT_TRUE(window->IsEditing());
  driver_->AnswerAlert("Discard");
  driver_->CloseWindow(window);
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Windows().size() == 1; }));
  EXPECT_FALSE(driver_->QuitCalled());
}

TEST_F(MsgWinTest, ClosingTheLastWindowQuits) {
  MsgWin* window = Open();
  driver_->CloseWindow(window);
  EXPECT_TRUE(driver_->WaitFor([&] { return driver_->QuitCalled(); }));
}

// The window's side of its messages with the application: that it opened, each area it shows
// (once per change) and that it closed, each with its kind and its messenger.
TEST_F(MsgWinTest, TellsTheApplicationItOpenedWhatItShowsAndThatItClosed) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MakeArea("OTHER", "Me", "2:250/17.4");
  entry_ref first = Store("TEST", "1", "A", "2:250/1", "B", "s", "\nx\n", 0);
  entry_ref second = Store("TEST", "2", "A", "2:250/1", "B", "s", "\nx\n", 0);
  entry_ref elsewhere = Store("OTHER", "3", "A", "2:250/1", "B", "s", "\nx\n", 0);
  MsgWin* window = Open(&first);
  Post(window, 'ARMS', &second);
  Post(window, 'ARMS', &elsewhere);
  const BMessenger self(nullptr, window);
  driver_->CloseWindow(window);
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Windows().empty(); }));

  struct Told {
    uint32 what;
    const char* area;
  };
  const Told expected[] = {{MSG_WINDOW_OPENED, nullptr},
                           {MSG_WINDOW_SHOWS, "TEST"},
                           {MSG_WINDOW_SHOWS, "OTHER"},
                           {MSG_WINDOW_CLOSED, nullptr}};
  ASSERT_EQ(app_->notices.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const BMessage& notice = app_->notices[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(notice.what, expected[i].what);
    EXPECT_EQ(NoticeKind(notice), WindowKind::kMessage);
    BMessenger told;
    ASSERT_EQ(notice.FindMessenger(WINDOW, &told), B_OK);
    EXPECT_EQ(told, self);
    if (expected[i].area != nullptr) {
      EXPECT_STREQ(notice.GetString(SHOWN_AREA, ""), expected[i].area);
    }
  }
}

TEST_F(MsgWinTest, ArchiveAndRestoreThreeWindows) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref one = Store("TEST", "1", "A", "2:250/1", "B", "one", "\nx\n", 0);
  entry_ref two = Store("TEST", "2", "A", "2:250/1", "B", "two", "\nx\n", 0);
  BRect frames[3] = {BRect(10, 40, 600, 300), BRect(50, 80, 650, 400), BRect(90, 120, 700, 500)};
  MsgWin* windows[3] = {Open(&one, &frames[0]), Open(&two, &frames[1]), Open(nullptr, &frames[2])};
  BMessage archive;
  for (MsgWin* window : windows) {
    window->Lock();
    EXPECT_EQ(window->Archive(&archive), B_OK);
    window->Unlock();
  }
  for (MsgWin* window : windows) {
    window->Lock();
    window->Quit();
  }
  ASSERT_TRUE(driver_->RunUntilIdle());
  MsgWin* first = MsgWin::Instantiate(&archive);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_NE(first, nullptr);
  std::vector<BWindow*> restored = driver_->Windows();
  ASSERT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored[0], first);
  EXPECT_STREQ(restored[0]->Title(), "TEST, 1");
  EXPECT_STREQ(restored[1]->Title(), "TEST, 2");
  EXPECT_STREQ(restored[2]->Title(), "Mobek message window");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(restored[i]->Frame(), frames[i]) << i;
  MsgWin::ClearArchive(&archive);
  EXPECT_FALSE(archive.HasData("MsgWinRect", B_ANY_TYPE));
  EXPECT_FALSE(archive.HasData("MsgWinRef", B_ANY_TYPE));
}

}  // namespace
