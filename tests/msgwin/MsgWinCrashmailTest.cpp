// The road of a message written in the window, and of a reply to an imported CP866 message:
// sent through the real window, exported by the exporter and tossed by crashmail, with
// names, subject, quote, REPLY and CHRS intact.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ExchangeFixture.h"
#include "app/Alerter.h"
#include "app/Application.h"
#include "crashmail_sandbox.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"
#include "msgwin/MsgWin.h"
#include "packets/CharSet.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "testing/ControlDriver.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"

namespace fs = std::filesystem;

namespace {

class MsgWinCrashmailTest : public ExchangeTest {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    ExchangeTest::SetUp();
    started_ = true;
    home_ = std::make_unique<PrivateHome>(Path(""));
    fs::copy_file(std::string(MOBEK_CHARSET_DATA) + "/CP866", charSets_ + "/CP866");
    ASSERT_EQ(cp866_.SetTo("CP866"), B_OK);
    ASSERT_TRUE(sandbox_.Configure({"RU_ECHO"}, "secret"));
    settings_.AddString("Password", "secret");
    MakeArea("RU_ECHO", Addr(CrashmailSandbox::kPointAddr), Addr(CrashmailSandbox::kBossAddr),
             "CP866");
    FidoArea area;
    ASSERT_EQ(area.Load("RU_ECHO"), B_OK);
    std::snprintf(area.yourName, sizeof area.yourName, "%s", "Пётр Поинтов");
    ASSERT_EQ(area.Save(), B_OK);

    TestDriver::Prepare();
    app_ = std::make_unique<BApplication>("application/x-vnd.mobek-msgwin-crashmail-test");
    driver_ = std::make_unique<TestDriver>(app_.get());
    ASSERT_TRUE(driver_->Start());
    // The exporter and importer report to the recorder, not through dialogs.
    SetAlerter(&alerter_);
  }

  void TearDown() override {
    if (!started_) return;
    driver_.reset();
    app_.reset();
    ExchangeTest::TearDown();
    home_.reset();
  }

  std::string Cp866(const std::string& utf8) const { return cp866_.FromUtf8(utf8); }

  void Retype(MsgWin* window, const char* label, const std::string& text) {
    BTextControl* field = ControlDriver::FindTextControl(window, label);
    ASSERT_NE(field, nullptr) << label;
    ASSERT_EQ(ControlDriver::RetypeText(field, text.c_str()), B_OK);
  }
  // Types at the end of the body, as the user does after clicking below the text.
  void TypeIntoBody(MsgWin* window, const std::string& text) {
    auto* body = dynamic_cast<BTextView*>(window->FindView("Body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(ControlDriver::ActivateWindow(window));
    window->Lock();
    body->MakeFocus(true);
    body->Select(body->TextLength(), body->TextLength());
    window->Unlock();
    driver_->TypeText(window, text);
    ASSERT_TRUE(driver_->WaitFor([&] {
      window->Lock();
      const bool typed = std::strstr(body->Text(), text.c_str()) != nullptr;
      window->Unlock();
      return typed;
    }));
  }

  bool started_ = false;
  CrashmailSandbox sandbox_;
  CharSet cp866_;
  std::unique_ptr<BApplication> app_;
  std::unique_ptr<TestDriver> driver_;
  std::unique_ptr<PrivateHome> home_;
};

TEST_F(MsgWinCrashmailTest, WrittenAndRepliedMessagesTossIntact) {
  // A CP866 message from a node arrives and is imported.
  const std::string textFile = sandbox_.Root() + "/text.txt";
  ASSERT_TRUE(WriteFile(textFile, Cp866("Как настроить модем?\nЗаранее спасибо.\n")));
  ASSERT_EQ(sandbox_.Crashwrite({"FROMNAME",    Cp866("Иван Сидоров"),
                                 "FROMADDR",    "2:500/1.0",
                                 "TONAME",      Cp866("Пётр Поинтов"),
                                 "SUBJECT",     Cp866("Вопрос о модеме"),
                                 "AREA",        "RU_ECHO",
                                 "ORIGIN",      "Узел",
                                 "PKTFROMADDR", "2:500/17.0",
                                 "PKTTOADDR",   "2:500/17.3",
                                 "PASSWORD",    "secret",
                                 "TEXT",        textFile}),
            0)
      << sandbox_.Log();
  for (const std::string& packet : sandbox_.WrittenPackets()) {
    fs::copy_file(packet, InboundPath(fs::path(packet).filename().string()));
    fs::remove(packet);
  }
  RunImporter();
  const std::vector<std::string> imported = List(AreaPath("RU_ECHO"));
  ASSERT_EQ(imported.size(), 1u) << alerter_.Texts().back();
  const std::string parentId = imported[0];
  std::string parentMsgId = parentId;
  for (char& c : parentMsgId)
    if (c == '\\') c = '/';

  // A new message, written through the window.
  auto* window = new MsgWin(nullptr, nullptr);
  ASSERT_TRUE(driver_->RunUntilIdle());
  driver_->DropFiles(window, nullptr, {AreaPath("RU_ECHO")});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  Retype(window, "To", "Всем участникам");
  Retype(window, "Subject", "Встреча поинтов");
  TypeIntoBody(window, "Встречаемся в субботу.");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"File", "Send message"}), B_OK);
  // Sent once the worker that stores it has answered.
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  ASSERT_FALSE(window->IsEditing());

  // A reply to the imported message.
  entry_ref parent;
  ASSERT_EQ(BEntry((AreaPath("RU_ECHO") + "/" + parentId).c_str()).GetRef(&parent), B_OK);
  BMessage read('ARMS');
  read.AddRef("refs", &parent);
  window->PostMessage(&read);
  ASSERT_TRUE(
      driver_->WaitFor([&] { return std::string(window->Title()) == "RU_ECHO, " + parentId; }));
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"File", "Reply to message"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return window->IsEditing(); }));
  TypeIntoBody(window, "Открой настройки и проверь скорость.");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"File", "Send message"}), B_OK);
  // Sent once the worker that stores it has answered.
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  ASSERT_FALSE(window->IsEditing());
  ASSERT_TRUE(driver_->RunUntilIdle());

  RunExporter();
  ASSERT_EQ(alerter_.Texts().back(), "Exported 2 messages.");
  fs::copy_file(OutboundPath("2.500.17.0.PKT"), sandbox_.Inbound() + "/00000001.pkt");
  ASSERT_EQ(sandbox_.Toss(), 0) << sandbox_.Log();
  const std::string log = sandbox_.Log();
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << log;
  const std::vector<MsgFile> tossed = sandbox_.ReadArea("RU_ECHO");
  ASSERT_EQ(tossed.size(), 2u) << log;

  const MsgFile& written = tossed[0];
  EXPECT_EQ(written.fromName, Cp866("Пётр Поинтов"));
  EXPECT_EQ(written.toName, Cp866("Всем участникам"));
  EXPECT_EQ(written.subject, Cp866("Встреча поинтов"));
  EXPECT_NE(written.text.find(Cp866("Встречаемся в субботу.")), std::string::npos) << written.text;
  EXPECT_NE(written.text.find("\x01"
                              "CHRS: CP866 2\r"),
            std::string::npos);

  const MsgFile& reply = tossed[1];
  EXPECT_EQ(reply.fromName, Cp866("Пётр Поинтов"));
  EXPECT_EQ(reply.toName, Cp866("Иван Сидоров"));
  EXPECT_EQ(reply.subject, Cp866("Re: Вопрос о модеме"));
  EXPECT_NE(reply.text.find(Cp866(" ИС> Как настроить модем?\r ИС> Заранее спасибо.\r")),
            std::string::npos)
      << reply.text;
  EXPECT_NE(reply.text.find(Cp866("Открой настройки и проверь скорость.")), std::string::npos);
  EXPECT_NE(reply.text.find("\x01REPLY: " + parentMsgId + "\r"), std::string::npos) << reply.text;
  EXPECT_NE(reply.text.find("\x01"
                            "CHRS: CP866 2\r"),
            std::string::npos);
}

}  // namespace
