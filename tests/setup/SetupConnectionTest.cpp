// The connection in the setup tool: the node's address, host and session password and "Poll
// every". Saving writes binkd.conf into the program folder, readable by its owner only and
// read by binkd as it stands; a binkd.conf the tool did not write is replaced only when the
// user says so; a host, password or interval that cannot be used, and a connection with the
// flat outbound, are refused with an alert before anything is written.

#include <sys/stat.h>

#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "SetupFixture.h"
#include "packets/BinkdConfig.h"

namespace fs = std::filesystem;

namespace {

class SetupConnectionTest : public SetupTest {
 protected:
  // Settings of a point without a connection yet, with its folders there.
  void Prepare(const char* style = OUTBOUND_STYLE_BINKLEY) {
    for (const char* dir : {"Areas", "In", "Out"}) fs::create_directories(programs_->Path(dir));
    BMessage settings = SavedSettings(programs_->Path("Areas"));
    settings.AddString(OUTBOUND_STYLE, style);
    settings.AddString(DEFAULT_YOURNAME, "Pia Point");
    settings.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
    settings.AddString(DEFAULT_EXPORTTO, "2:500/17");
    WriteSettings(settings);
  }
  void FillConnection(const char* host = "node.example.org:24555") {
    Retype("Node address", "2:500/17");
    Retype("Node host", host);
    Retype("Session password", "Sess1onPw");
    Retype("Poll every", "30");
  }
  std::string ConfPath() const { return programs_->Path("binkd.conf"); }
  bool SaveAndQuit() { return PressButton("Save & Exit") == B_OK && WaitForQuit(); }
};

TEST_F(SetupConnectionTest, SavingWritesABinkdConfThatBinkdReads) {
  Prepare();
  StartSetup();
  FillConnection();
  BTextControl* password = Field("Session password");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->IsTypingHidden());
  EXPECT_EQ(password->LineEdit()->echoMode(), QLineEdit::Password);
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});

  const BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(NODE_FIDO, ""), "2:500/17.0");
  EXPECT_STREQ(saved.GetString(NODE_HOST, ""), "node.example.org:24555");
  EXPECT_STREQ(saved.GetString(SESSION_PASSWORD, ""), "Sess1onPw");
  EXPECT_STREQ(saved.GetString(POLL_MINUTES, ""), "30");

  struct stat st;
  ASSERT_EQ(stat(ConfPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the session password is in it";
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kOurs);
  const std::string text = ReadTextFile(ConfPath());
  EXPECT_NE(text.find("\nnode 2:500/17@fidonet node.example.org:24555 Sess1onPw\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\naddress 2:500/17.3@fidonet\n"), std::string::npos) << text;
  if (std::system("binkd -v > /dev/null 2>&1") == 0) {
    const std::string command =
        "binkd -d '" + ConfPath() + "' > '" + programs_->Path("dump") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadTextFile(programs_->Path("dump"));
  }
  ExpectSetupAlerts();
}

TEST_F(SetupConnectionTest, ABinkdConfOfTheUsersOwnIsReplacedOnlyWhenTheySaySo) {
  Prepare();
  const std::string theirs = "# written by hand\nsysname \"Mine\"\n";
  std::ofstream(ConfPath()) << theirs;
  StartSetup();
  FillConnection();
  driver_->AnswerAlert("Keep mine");
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  EXPECT_EQ(driver_->Alerts()[0].buttons, (std::vector<std::string>{"Replace", "Keep mine"}));
  EXPECT_NE(driver_->Alerts()[0].text.find("did not write"), std::string::npos);
  EXPECT_EQ(ReadTextFile(ConfPath()), theirs);
  // The settings are saved all the same.
  EXPECT_STREQ(ReadSettings().GetString(NODE_HOST, ""), "node.example.org:24555");

  Restart();
  driver_->AnswerAlert("Replace");
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kOurs);
  EXPECT_EQ(ReadTextFile(ConfPath() + ".old"), theirs);

  // binkd.conf is the tool's own from now on: the next save writes it without a question.
  Restart();
  Retype("Node host", "other.example.org");
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
  EXPECT_NE(ReadTextFile(ConfPath()).find("other.example.org"), std::string::npos);
  ExpectSetupAlerts();
}

TEST_F(SetupConnectionTest, WhatCannotBeUsedIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* label;
    const char* text;
    const char* said;  // a part of the alert
  } cases[] = {
      {"Node host", "node example.org", "is not a host binkd can call"},
      {"Node host", "node.example.org:99999", "is not a host binkd can call"},
      {"Session password", "two words", "without blanks or quotes"},
      {"Node address", "2:500", "is not a FidoNet address"},
      {"Poll every", "often", "is no number of minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + c.text);
    Prepare();
    StartSetup();
    FillConnection();
    Retype(c.label, c.text);
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_NE(driver_->Alerts()[0].text.find(c.said), std::string::npos) << AlertTexts()[0];
    EXPECT_TRUE(WindowOpen());
    EXPECT_FALSE(fs::exists(ConfPath()));
    EXPECT_STREQ(ReadSettings().GetString(NODE_HOST, "none"), "none");
    Fresh();
  }
}

TEST_F(SetupConnectionTest, TheFlatOutboundHasNoConnectionAndNoNodeNoBinkdConf) {
  Prepare(OUTBOUND_STYLE_FLAT);
  StartSetup();
  FillConnection();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
  EXPECT_NE(AlertTexts()[0].find("binkd reads the Binkley outbound only"), std::string::npos);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(WindowOpen());
  EXPECT_FALSE(fs::exists(ConfPath()));

  // Without a node to call the flat outbound is fine, and no binkd.conf is written.
  Retype("Node address", "");
  Retype("Node host", "");
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  EXPECT_EQ(AlertTexts().back(), READY);
  EXPECT_FALSE(fs::exists(ConfPath()));
}

TEST_F(SetupConnectionTest, WithoutTheOwnAddressBinkdConfIsNotWrittenAndTheUserHearsWhy) {
  Prepare();
  StartSetup();
  FillConnection();
  Retype("Your Fido", "");
  driver_->AnswerAlert("OK");
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(SaveAndQuit());
  ASSERT_EQ(AlertTexts().size(), 2u);
  EXPECT_EQ(AlertTexts()[0],
            "binkd.conf was not written: binkd needs the point's own address: fill in \"Your "
            "Fido\", for example 2:500/17.3.");
  EXPECT_EQ(AlertTexts()[1], READY);
  EXPECT_FALSE(fs::exists(ConfPath()));
  EXPECT_STREQ(ReadSettings().GetString(NODE_HOST, ""), "node.example.org:24555");
}

}  // namespace
