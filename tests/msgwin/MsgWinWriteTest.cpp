// Writing in the message window: new messages, replies and matrix replies, sending, the flag
// toggles, deleting and attaching, with Cyrillic names and subjects.

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <string>

#include "MsgWinFixture.h"
#include "interface/AlertDialog.h"
#include "interface/FilePanel.h"
#include "interface/Window.h"
#include "storage/Node.h"
#include "store/FidoAddr.h"
#include "store/LocalAttach.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class MsgWinWriteTest : public MsgWinTest {
 protected:
  // Replaces a field's text as the user does.
  void Retype(MsgWin* window, const char* label, const std::string& text, int index = 0) {
    BTextControl* field = Field(window, label, index);
    ASSERT_NE(field, nullptr) << label;
    window->Lock();
    field->SetText("");
    window->Unlock();
    ASSERT_EQ(ControlDriver::TypeText(field, text.c_str(), false), B_OK);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  std::string Addr(MsgWin* window, int index) {
    window->Lock();
    std::string text = Field(window, "Fido", index)->Text();
    window->Unlock();
    return text;
  }
  // The message files of an area, without the store's hidden ones.
  std::vector<std::string> Files(const char* area) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mailPath_ + "/" + area)) {
      const std::string name = entry.path().filename().string();
      if (name[0] != '.') names.push_back(name);
    }
    return names;
  }
};

TEST_F(MsgWinWriteTest, NewMessageInAnArea) {
  MakeArea("LIST", "Пётр Поинтов", "2:250/17.4", "mailing-list@example.org");
  MakeArea("PLAIN", "Пётр Поинтов", "2:250/17.4");
  entry_ref shown = Store("LIST", "1", "A", "2:250/1", "B", "s", "\nx\n", 0);
  MsgWin* window = Open(&shown);
  Menu(window, {"File", "Write new message"});
  ASSERT_TRUE(window->IsEditing());
  const FidoMessage& msg = window->Message();
  EXPECT_STREQ(msg.area, "LIST");
  EXPECT_STREQ(msg.from, "Пётр Поинтов");
  EXPECT_STREQ(msg.fromAddr.ToText(), "2:250/17.4");
  EXPECT_STREQ(msg.toAddr.ToText(), "2:250/17.0");
  EXPECT_STREQ(msg.to, "mailing-list@example.org");
  EXPECT_EQ(msg.flags, MSGF_EXPORT);
  EXPECT_STREQ(msg.msgId, "");
  EXPECT_EQ(FieldText(window, "To"), "mailing-list@example.org");
  EXPECT_TRUE(Enabled(window, {"File", "Send message"}));
  EXPECT_FALSE(Enabled(window, {"Window", "Show Kludges"}));
  EXPECT_TRUE(Field(window, "From")->IsEnabled());
  // Without a mailing list the To name stays empty.
  driver_->AnswerAlert("Discard");
  BMessage write('AWRT');
  entry_ref plain;
  BEntry(MailPath("PLAIN").c_str()).GetRef(&plain);
  write.AddRef("refs", &plain);
  window->PostMessage(&write);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(window->Message().area, "PLAIN");
  EXPECT_STREQ(window->Message().to, "");
}

TEST_F(MsgWinWriteTest, NoAreaUntilOneIsDropped) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MsgWin* window = Open();
  driver_->AnswerAlert("OK");
  Menu(window, {"File", "Write new message"});
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text, "No area. Try dropping one on me.");
  EXPECT_EQ(driver_->Alerts()[0].kind, B_INFO_ALERT);
  EXPECT_FALSE(window->IsEditing());
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  EXPECT_STREQ(window->Message().area, "TEST");
}

TEST_F(MsgWinWriteTest, ReplyToJohnSmith) {
  MakeArea("TEST", "Пётр Поинтов", "2:250/17.4");
  entry_ref ref = Store("TEST", "2:250\\1 0badcafe", "John Smith", "2:250/1", "Пётр Поинтов",
                        "Hello", "\nHello world\n", MSGF_UNANSWERED);
  MsgWin* window = Open(&ref);
  Menu(window, {"File", "Reply to message"});
  ASSERT_TRUE(window->IsEditing());
  const FidoMessage& reply = window->Message();
  EXPECT_STREQ(reply.area, "TEST");
  EXPECT_STREQ(reply.to, "John Smith");
  EXPECT_STREQ(reply.toAddr.ToText(), "2:250/1.0");
  EXPECT_STREQ(reply.from, "Пётр Поинтов");
  EXPECT_STREQ(reply.fromAddr.ToText(), "2:250/17.4");
  EXPECT_STREQ(reply.reply, "2:250\\1 0badcafe");
  EXPECT_STREQ(reply.subject, "Re: Hello");
  EXPECT_STREQ(reply.msgId, "");
  EXPECT_EQ(reply.flags, MSGF_EXPORT);
  EXPECT_EQ(reply.changed, 0);
  EXPECT_EQ(BodyText(window), "\n JS> Hello world\n JS> ");
  EXPECT_EQ(Addr(window, 1), "2:250/1.0");
  // The message answered is no longer unanswered, in its file.
  EXPECT_EQ(Stored("TEST", "2:250\\1 0badcafe").flags, 0);
  // Sent: stored with the export flag, shown from its file, no longer editing.
  Menu(window, {"File", "Send message"});
  EXPECT_FALSE(window->IsEditing());
  const std::string id = window->Message().msgId;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(std::string(window->Title()), "TEST, " + id);
  FidoMessage stored = Stored("TEST", id.c_str());
  EXPECT_EQ(stored.flags, MSGF_EXPORT);
  EXPECT_STREQ(stored.reply, "2:250\\1 0badcafe");
  EXPECT_STREQ(stored.to, "John Smith");
  EXPECT_STREQ(stored.body, "\n JS> Hello world\n JS> ");
  EXPECT_TRUE(Enabled(window, {"Window", "Show Kludges"}));
  EXPECT_TRUE(driver_->Alerts().empty());
}

// A reply quotes the words, whatever the window shows: not the kludges shown, nor the tear
// line, origin, SEEN-BY and PATH lines, and blank lines once.
TEST_F(MsgWinWriteTest, ReplyQuotesTheWordsOnly) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "John Smith", "2:250/1", "Me", "Hello",
                        "\n\x01MSGID: 2:250/1 1\nHello\n\n\n\nworld\n\n--- GoldED+\n"
                        " * Origin: John's (2:250/1)\nSEEN-BY: 250/1 17\n\x01PATH: 250/1\n",
                        0);
  MsgWin* window = Open(&ref);
  for (const char* item : {"Show Kludges", "Show SEEN-BY", "Show PATH"})
    Menu(window, {"Window", item});
  Menu(window, {"File", "Reply to message"});
  ASSERT_TRUE(window->IsEditing());
  EXPECT_EQ(BodyText(window), "\n JS> Hello\n\n JS> world\n JS> ");
}

TEST_F(MsgWinWriteTest, ReplySubjects) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::pair<const char*, const char*> cases[] = {
      {"Hello", "Re: Hello"}, {"Re: Hello", "Re: Hello"}, {"RE:x", "RE:x"},
      {"", "Re: "},           {"Привет", "Re: Привет"},   {"Ре: Привет", "Ре: Привет"},
  };
  MsgWin* window = Open();
  int id = 0;
  for (const auto& [subject, expected] : cases) {
    const std::string msgId = std::to_string(++id);
    entry_ref ref = Store("TEST", msgId.c_str(), "A B", "2:250/1", "Me", subject, "\nx\n", 0);
    if (window->IsEditing()) driver_->AnswerAlert("Discard");
    Post(window, 'ARMS', &ref);
    Menu(window, {"File", "Reply to message"});
    EXPECT_STREQ(window->Message().subject, expected) << subject;
  }
}

// Limits count characters: a Cyrillic subject of 72 characters and a name of 60 go out whole,
// longer ones are cut on a character boundary.
TEST_F(MsgWinWriteTest, SentFieldsCountCharacters) {
  MakeArea("TEST", "Me", "2:250/17.4");
  struct Case {
    std::string name, subject;
    std::string storedName, storedSubject;
  } cases[] = {
      {Repeat("Щ", 60), Repeat("Ж", 72), Repeat("Щ", 60), Repeat("Ж", 72)},
      {Repeat("Щ", 61), Repeat("Ж", 73), Repeat("Щ", 60), Repeat("Ж", 72)},
  };
  MsgWin* window = Open();
  for (const Case& c : cases) {
    driver_->DropFiles(window, nullptr, {MailPath("TEST")});
    ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
    Retype(window, "To", c.name);
    Retype(window, "Subject", c.subject);
    Menu(window, {"File", "Send message"});
    ASSERT_FALSE(window->IsEditing());
    FidoMessage stored = Stored("TEST", window->Message().msgId);
    EXPECT_EQ(stored.to, c.storedName);
    EXPECT_EQ(stored.subject, c.storedSubject);
  }
}

// A reply to a long Cyrillic subject keeps what fits after "Re: " in 72 characters, cut
// between characters.
TEST_F(MsgWinWriteTest, ReplySubjectCutOnCharacters) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "Иван", "2:250/1", "Me", Repeat("ё", 72).c_str(), "\nx\n", 0);
  MsgWin* window = Open(&ref);
  Menu(window, {"File", "Reply to message"});
  EXPECT_EQ(std::string(window->Message().subject), "Re: " + Repeat("ё", 68));
  EXPECT_EQ(FieldText(window, "Subject"), "Re: " + Repeat("ё", 68));
  // Quoted with the sender's Cyrillic initial.
  EXPECT_EQ(BodyText(window), "\n И> x\n И> ");
}

TEST_F(MsgWinWriteTest, SenderWithoutNameQuotesPlainly) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "", "2:250/1", "Me", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  Menu(window, {"File", "Reply to message"});
  EXPECT_EQ(BodyText(window), "\n > x\n > ");
}

// The netmail area a matrix reply makes takes the settings of the area answered, so the reply
// goes out to the point's own node in the same character set.
TEST_F(MsgWinWriteTest, MatrixReplyMakesItsNetmailArea) {
  FidoArea echo = MakeArea("RU.ECHO", "Пётр Поинтов", "2:250/17.4", "", "CP866");
  echo.exportAddr = "2:250/17.0";
  ASSERT_EQ(echo.Save(), B_OK);
  entry_ref ref = Store("RU.ECHO", "1", "Иван Сидоров", "2:5020/1", "Пётр Поинтов", "Вопрос",
                        "\nКак дела?\n", 0);
  MsgWin* window = Open(&ref);
  Menu(window, {"File", "Matrix Reply"});
  ASSERT_TRUE(window->IsEditing());
  EXPECT_STREQ(window->Message().area, "NET_2_250_17_4");
  EXPECT_STREQ(window->Message().from, "Пётр Поинтов");
  EXPECT_STREQ(window->Message().fromAddr.ToText(), "2:250/17.4");
  EXPECT_STREQ(window->Message().toAddr.ToText(), "2:5020/1.0");
  EXPECT_EQ(BodyText(window), "\n ИС> Как дела?\n ИС> ");
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  FidoArea netmail;
  ASSERT_EQ(netmail.Load("NET_2_250_17_4"), B_OK);
  EXPECT_STREQ(netmail.yourAddr.ToText(), "2:250/17.4");
  EXPECT_STREQ(netmail.exportAddr.ToText(), "2:250/17.0");
  EXPECT_STREQ(netmail.yourName, "Пётр Поинтов");
  EXPECT_STREQ(netmail.charSet, "CP866");
  EXPECT_EQ(Files("NET_2_250_17_4").size(), 1u);
}

TEST_F(MsgWinWriteTest, KeepInAMatrixReplyChangesNothing) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", MSGF_EXPORT);
  MsgWin* window = Open(&ref);
  Menu(window, {"Message", "Edit enabled"});
  ASSERT_TRUE(window->IsEditing());
  driver_->AnswerAlert("Keep");
  Menu(window, {"File", "Matrix Reply"});
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_TRUE(window->IsEditing());
  EXPECT_STREQ(window->Message().area, "TEST");
  EXPECT_STREQ(window->Message().msgId, "1");
  EXPECT_FALSE(std::filesystem::exists(MailPath("NET_2_250_17_4")));
}

TEST_F(MsgWinWriteTest, SendWithoutRecipientGoesToAll) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Retype(window, "Subject", "Всем привет");
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  EXPECT_EQ(FieldText(window, "To"), "All");
  EXPECT_STREQ(Stored("TEST", window->Message().msgId).to, "All");
}

TEST_F(MsgWinWriteTest, FailedSendKeepsEditing) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  window->Lock();
  Body(window)->SetText("\nТекст, который нельзя потерять\n");
  window->Unlock();
  // The area's place is taken by a plain file: nothing can be saved there.
  std::filesystem::remove_all(MailPath("TEST"));
  { std::ofstream(MailPath("TEST")) << "not a directory"; }
  driver_->AnswerAlert("OK");
  Menu(window, {"File", "Send message"});
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text, "Error saving msg");
  EXPECT_TRUE(window->IsEditing());
  EXPECT_EQ(BodyText(window), "\nТекст, который нельзя потерять\n");
}

TEST_F(MsgWinWriteTest, EditAgainOnlyWhileFlaggedForExport) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref plain = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", 0);
  entry_ref waiting = Store("TEST", "2", "Me", "2:250/17.4", "A", "s", "\nx\n", MSGF_EXPORT);
  MsgWin* window = Open(&plain);
  Menu(window, {"Message", "Edit enabled"});
  EXPECT_FALSE(window->IsEditing());
  Post(window, 'ARMS', &waiting);
  Menu(window, {"Message", "Edit enabled"});
  EXPECT_TRUE(window->IsEditing());
  EXPECT_TRUE(Marked(window, {"Message", "Edit enabled"}));
  // The item never switches editing off.
  Menu(window, {"Message", "Edit enabled"});
  EXPECT_TRUE(window->IsEditing());
}

TEST_F(MsgWinWriteTest, TogglesWriteTheFlags) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  const std::pair<const char*, uint16> cases[] = {
      {"Toggle Unanswered", MSGF_UNANSWERED},
      {"Toggle Keep", MSGF_UNANSWERED | MSGF_KEEP},
      {"Toggle Export", MSGF_UNANSWERED | MSGF_KEEP | MSGF_EXPORT},
      {"Toggle Unanswered", MSGF_KEEP | MSGF_EXPORT},
  };
  for (const auto& [item, flags] : cases) {
    Menu(window, {"Message", item});
    EXPECT_EQ(window->Message().flags, flags) << item;
    EXPECT_EQ(Stored("TEST", "1").flags, flags) << item;
  }
  EXPECT_EQ(FlagsText(window), "EK");
  // Nothing to toggle in an empty window.
  MsgWin* empty = Open();
  Menu(empty, {"Message", "Toggle Keep"});
  EXPECT_EQ(empty->Message().flags, 0);
}

TEST_F(MsgWinWriteTest, DeleteAsksFirst) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  driver_->AnswerAlert("Keep");
  Menu(window, {"Message", "Delete message"});
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text,
            "Deleted messages can not be recovered.\nDelete the current message?");
  EXPECT_EQ(driver_->Alerts()[0].buttons, (std::vector<std::string>{"Delete", "Keep"}));
  EXPECT_EQ(driver_->Alerts()[0].kind, B_WARNING_ALERT);
  EXPECT_EQ(Files("TEST").size(), 1u);
  driver_->AnswerAlert("Delete");
  Menu(window, {"Message", "Delete message"});
  EXPECT_TRUE(Files("TEST").empty());
  EXPECT_STREQ(window->Title(), "Mobek message window");
  // A message not sent yet has no file: it stays, shown with editing off.
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  driver_->AnswerAlert("Delete");
  Menu(window, {"Message", "Delete message"});
  EXPECT_FALSE(window->IsEditing());
  EXPECT_STREQ(window->Message().area, "TEST");
}

TEST_F(MsgWinWriteTest, AttachRecordsTheLocalFile) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::string file = root_ + "/Отчёт за год.txt";
  { std::ofstream(file) << "report"; }
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Menu(window, {"Message", "File attach"});
  BFilePanel* panel = driver_->ShownFilePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->Window()->Title(), "Select file to attach");
  EXPECT_EQ(panel->Dialog()->labelText(QFileDialog::Accept).toStdString(), "Attach");
  // A second choice of the item opens no second panel.
  Menu(window, {"Message", "File attach"});
  EXPECT_EQ(BFilePanel::CountPanels(), 1);
  ASSERT_TRUE(driver_->ChooseFile(file));
  // The subject names the file as mailers expect; its place here is the store's own field.
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "Subject") == "Отчёт за год.txt"; }));
  EXPECT_EQ(FlagsText(window), "EF");
  EXPECT_EQ(driver_->ShownFilePanel(), nullptr);
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  const std::string id = window->Message().msgId;
  EXPECT_EQ(Stored("TEST", id.c_str()).flags, MSGF_EXPORT | MSGF_ATTACH);
  EXPECT_STREQ(Stored("TEST", id.c_str()).subject, "Отчёт за год.txt");
  std::string attached;
  ASSERT_EQ(ReadLocalAttach(RefOf("TEST", id.c_str()), &attached), B_OK);
  EXPECT_EQ(attached, file);
}

// The panel starts in the home folder, not where the program happened to start (a typed subject
// is no path), and later where the file attached before lies.
TEST_F(MsgWinWriteTest, TheAttachPanelOpensInTheHomeFolderThenBesideTheFileAttached) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::string folder = root_ + "/files";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/notes.txt";
  { std::ofstream(file) << "notes"; }
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Retype(window, "Subject", "Quarterly report");
  Menu(window, {"Message", "File attach"});
  BFilePanel* panel = driver_->ShownFilePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Dialog()->directory().absolutePath().toStdString(), home_->Home());
  ASSERT_TRUE(driver_->ChooseFile(file));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "Subject") == "notes.txt"; }));
  Menu(window, {"Message", "File attach"});
  panel = driver_->ShownFilePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Dialog()->directory().absolutePath().toStdString(), folder);
}

TEST_F(MsgWinWriteTest, AttachGoneIsReportedNotSent) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::string file = root_ + "/gone.bin";
  { std::ofstream(file) << "data"; }
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Menu(window, {"Message", "File attach"});
  ASSERT_TRUE(driver_->ChooseFile(file));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "Subject") == "gone.bin"; }));
  std::filesystem::remove(file);
  driver_->AnswerAlert("OK");
  Menu(window, {"File", "Send message"});
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_NE(driver_->Alerts()[0].text.find(file), std::string::npos);
  EXPECT_TRUE(window->IsEditing());
  EXPECT_TRUE(Files("TEST").empty());
}

// A subject that merely looks like a path is no attach.
TEST_F(MsgWinWriteTest, TypedPathIsNoAttach) {
  MakeArea("TEST", "Me", "2:250/17.4");
  const std::string file = root_ + "/secret.txt";
  { std::ofstream(file) << "secret"; }
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Retype(window, "Subject", file);
  Menu(window, {"File", "Send message"});
  const std::string id = window->Message().msgId;
  EXPECT_EQ(Stored("TEST", id.c_str()).flags, MSGF_EXPORT);
  std::string attached;
  EXPECT_NE(ReadLocalAttach(RefOf("TEST", id.c_str()), &attached), B_OK);
}

TEST_F(MsgWinWriteTest, CancelledPanelIsForgotten) {
  MakeArea("TEST", "Me", "2:250/17.4");
  MsgWin* window = Open();
  driver_->DropFiles(window, nullptr, {MailPath("TEST")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Menu(window, {"Message", "File attach"});
  ASSERT_TRUE(driver_->CancelFilePanel());
  ASSERT_TRUE(driver_->WaitFor([] { return BFilePanel::CountPanels() == 0; }));
  Menu(window, {"Message", "File attach"});
  EXPECT_NE(driver_->ShownFilePanel(), nullptr);
  EXPECT_EQ(FlagsText(window), "E");
}

// The reply leaves in the character set the message answered came in.
TEST_F(MsgWinWriteTest, ReplyKeepsTheParentsCharacterSet) {
  MakeArea("RU.ECHO", "Me", "2:250/17.4", "", "CP866");
  entry_ref ref = Store("RU.ECHO", "1", "Иван", "2:5020/1", "Me", "Вопрос", "\nПривет\n", 0);
  // As the importer leaves a message that arrived in KOI8-R in a CP866 area.
  BNode parent(&ref);
  ASSERT_EQ(parent.WriteAttr("Mobek:CharSet", B_STRING_TYPE, 0, "KOI8-R", 7), 7);
  MsgWin* window = Open(&ref);
  Menu(window, {"File", "Reply to message"});
  EXPECT_STREQ(window->Message().charSet, "KOI8-R");
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  BNode node((mailPath_ + "/RU.ECHO/" + window->Message().msgId).c_str());
  char set[32] = {};
  EXPECT_GT(node.ReadAttr("Mobek:CharSet", B_STRING_TYPE, 0, set, sizeof set - 1), 0);
  EXPECT_STREQ(set, "KOI8-R");
}

}  // namespace

namespace {

// The d key chooses "Delete" in the delete question.
TEST_F(MsgWinWriteTest, DKeyDeletes) {
  MakeArea("TEST", "Me", "2:250/17.4");
  entry_ref ref = Store("TEST", "1", "A", "2:250/1", "Me", "s", "\nx\n", 0);
  MsgWin* window = Open(&ref);
  driver_->AnswerAlert([](const TestDriver::AlertRecord&) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<AlertDialog*>(widget); dialog && dialog->isVisible()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        QCoreApplication::sendEvent(dialog, &press);
      }
    }
    return -1;
  });
  Menu(window, {"Message", "Delete message"});
  EXPECT_TRUE(Files("TEST").empty());
  EXPECT_STREQ(window->Title(), "Mobek message window");
}

}  // namespace
