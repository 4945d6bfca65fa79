// The point's area defaults at the point of use: an area without its own name or address
// writes and replies with the defaults of the settings, and its directory keeps its own values.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/MobekAppl.h"
#include "msgwin/MsgWin.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "testing/ControlDriver.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"
#include "tests/store/MailSandbox.h"

namespace {

class MsgWinDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = std::make_unique<MailSandbox>("mobek-msgwin-defaults");
    ASSERT_TRUE(sandbox_->Ready());
    root_ = sandbox_->Root();
    home_ = std::make_unique<PrivateHome>(root_);
    std::filesystem::create_directories(root_ + "/Mobek");
    std::filesystem::create_directories(root_ + "/Areas/TEST");
    BApplication::SetProgramPathForTesting((root_ + "/Mobek/Mobek").c_str());

    BMessage settings;
    settings.AddString(AREADIR, (root_ + "/Areas").c_str());
    settings.AddString(INBOUND, (root_ + "/In").c_str());
    settings.AddString(OUTBOUND, (root_ + "/Out").c_str());
    settings.AddString(ORIGIN, "Point");
    settings.AddString(DEFAULT_YOURNAME, "Пётр Поинтов");
    settings.AddString(DEFAULT_YOURFIDO, "2:5020/17.4");
    settings.AddString(DEFAULT_EXPORTTO, "2:5020/17.0");
    ASSERT_EQ(SaveSettings((root_ + "/Mobek").c_str(), settings), B_OK);

    FidoArea area;
    std::snprintf(area.name, sizeof area.name, "TEST");
    ASSERT_EQ(area.Save(), B_OK);

    TestDriver::Prepare();
    app_ = std::make_unique<MobekAppl>();
    // The reader reads its settings file; give them to it where it has not.
    if (!app_->settings.HasData(DEFAULT_YOURNAME, B_STRING_TYPE)) app_->settings = settings;
    driver_ = std::make_unique<TestDriver>(app_.get());
    ASSERT_TRUE(driver_->Start());
  }

  void TearDown() override {
    driver_.reset();
    app_.reset();
    BApplication::SetProgramPathForTesting("");
    home_.reset();
    sandbox_.reset();
  }

  std::string root_;
  std::unique_ptr<MailSandbox> sandbox_;
  std::unique_ptr<MobekAppl> app_;
  std::unique_ptr<TestDriver> driver_;
  std::unique_ptr<PrivateHome> home_;
};

TEST_F(MsgWinDefaultsTest, EmptyAreaValuesComeFromTheDefaults) {
  FidoMessage incoming;
  std::snprintf(incoming.area, sizeof incoming.area, "TEST");
  std::snprintf(incoming.msgId, sizeof incoming.msgId, "1");
  std::snprintf(incoming.from, sizeof incoming.from, "Иван Сидоров");
  std::snprintf(incoming.to, sizeof incoming.to, "ПЁТР ПОИНТОВ");
  incoming.fromAddr = "2:5020/1";
  incoming.SetBody("\nПривет\n", std::strlen("\nПривет\n"));
  incoming.flags = MSGF_NEW;
  ASSERT_EQ(incoming.Save(), B_OK);
  entry_ref ref;
  ASSERT_EQ(BEntry((root_ + "/Areas/TEST/1").c_str()).GetRef(&ref), B_OK);

  auto* window = new MsgWin(nullptr, &ref);
  ASSERT_TRUE(driver_->RunUntilIdle());
  BMessage read('ARMS');
  read.AddRef("refs", &ref);
  // Shown through 'ARMS', as the list shows it: addressed to the default name, so unanswered.
  auto* reader = new MsgWin(nullptr, nullptr);
  ASSERT_TRUE(driver_->RunUntilIdle());
  reader->PostMessage(&read);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(reader->Message().flags, MSGF_UNANSWERED);

  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"File", "Reply to message"}), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(window->Message().from, "Пётр Поинтов");
  EXPECT_STREQ(window->Message().fromAddr.ToText(), "2:5020/17.4");
  driver_->AnswerAlert("Discard");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"File", "Write new message"}), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(window->Message().from, "Пётр Поинтов");
  EXPECT_STREQ(window->Message().toAddr.ToText(), "2:5020/17.0");

  // The area keeps its own (empty) values.
  FidoArea stored;
  ASSERT_EQ(stored.Load("TEST"), B_OK);
  EXPECT_STREQ(stored.yourName, "");
  EXPECT_TRUE(stored.yourAddr.IsEmpty());
}

}  // namespace
