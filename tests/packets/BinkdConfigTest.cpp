// The point's binkd.conf as the setup tool writes it: one that binkd reads, with the folders,
// the node, the exec line for packets and bundles in either letter case, kill-old-bsy and a
// log; readable by its owner only; no setting can add a line of its own; and a binkd.conf that
// is not ours is replaced only when the caller says so, and then kept beside.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ExchangeFixture.h"
#include "packets/BinkdConfig.h"
#include "packets/BinkdPoll.h"
#include "store/Settings.h"
#include "tests/store/ExamplePoint.h"

namespace fs = std::filesystem;

namespace {

bool BinkdInstalled() {
  return std::system("binkd -v > /dev/null 2>&1") == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class BinkdConfigTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    AddExamplePoint(&settings_, "node.example.org:24555", "Sess!on#7");
    settings_.AddString(ORIGIN, "Pia's point");
  }
  PointConnection Connection() const { return ConnectionFromSettings(settings_, root_); }
  std::string ConfPath() const { return root_ + "/binkd.conf"; }
  // What binkd makes of the file ("binkd -d" dumps its configuration); "" when it refuses it.
  std::string BinkdDump() const {
    const std::string dump = root_ + "/dump";
    const std::string command = "binkd -d '" + ConfPath() + "' > '" + dump + "' 2>&1";
    return std::system(command.c_str()) == 0 ? ReadFile(dump) : "refused:\n" + ReadFile(dump);
  }
};

TEST_F(BinkdConfigTest, TheWrittenFileIsOneBinkdReadsAndOnlyItsOwnerCanRead) {
  if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
  ASSERT_EQ(WriteBinkdConf(Connection(), false), B_OK);
  EXPECT_EQ(ModeOf(ConfPath()), 0600u);
  for (const char* folder : {"binkd", "binkd/partial", "binkd/unsecure"})
    EXPECT_EQ(ModeOf(root_ + "/" + folder), 0700u) << folder;
  const std::string dump = BinkdDump();
  for (const std::string& part : {
           "fidonet " + outbound_ + " 2",
           std::string("2:500/17.3@fidonet"),
           "\"" + inbound_ + "\"",
           "\"" + root_ + "/binkd/partial\"",
           "\"" + root_ + "/binkd/binkd.log\"",
           std::string("2:500/17@fidonet     node.example.org:24555 Sess!on#7"),
           std::string("kill-old-bsy             43200"),
           std::string("conlog                   4"),
           "\"'" + root_ + "/mobek-exchange' import\" on \"*.pkt\"",
           "\"'" + root_ + "/mobek-exchange' import\" on \"*.PKT\"",
           "\"'" + root_ +
               "/mobek-exchange' import\" on \"*.[mMtTwWfFsS][oOuUeEhHrRaA][0-9a-zA-Z]\"",
       }) {
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
  }
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kOurs);
}

TEST_F(BinkdConfigTest, AZoneWithAnOutboundOfItsOwnIsADomainOfItsOwn) {
  if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
  const std::string other = root_ + "/othernet";
  ASSERT_TRUE(fs::create_directory(other));
  WriteZoneOutbounds({{21, other}}, &settings_);
  ASSERT_EQ(WriteBinkdConf(Connection(), false), B_OK);
  const std::string dump = BinkdDump();
  EXPECT_NE(dump.find("fidonet " + outbound_ + " 2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("zone21 " + other + " 21"), std::string::npos) << dump;
  // One that binkd.conf cannot name is refused like the other folders.
  WriteZoneOutbounds({{21, root_ + "/it's here"}}, &settings_);
  std::string problem;
  EXPECT_EQ(CheckConnection(Connection(), &problem), B_BAD_VALUE);
  EXPECT_NE(problem.find("an outbound of a zone"), std::string::npos) << problem;
}

TEST_F(BinkdConfigTest, ANodeWithoutAddressOfItsOwnIsTheExportDestinationAndNeedsNoPassword) {
  settings_.RemoveName(NODE_FIDO);
  settings_.RemoveName(SESSION_PASSWORD);
  settings_.RemoveName(DEFAULT_EXPORTTO);
  settings_.AddString(DEFAULT_EXPORTTO, "2:500/17.0");
  EXPECT_TRUE(WantsConnection(settings_));
  EXPECT_EQ(NodeToPoll(settings_), "2:500/17");
  ASSERT_EQ(WriteBinkdConf(Connection(), false), B_OK);
  const std::string text = ReadFile(ConfPath());
  EXPECT_NE(text.find("\nnode 2:500/17@fidonet node.example.org:24555 -\n"), std::string::npos)
      << text;
  settings_.RemoveName(NODE_HOST);
  EXPECT_FALSE(WantsConnection(settings_));
}

struct TextCase {
  const char* text;
  bool accepted;
};

class HostTexts : public ::testing::TestWithParam<TextCase> {};
TEST_P(HostTexts, AreTakenOnlyAsBinkdCallsThem) {
  EXPECT_EQ(IsHostText(GetParam().text), GetParam().accepted) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Table, HostTexts,
    ::testing::Values(TextCase{"node.example.org", true}, TextCase{"node.example.org:24555", true},
                      TextCase{"192.0.2.17", true}, TextCase{"[2001:db8::17]:24554", true},
                      TextCase{"a.example.org,b.example.org:2", true}, TextCase{"", false},
                      TextCase{"node example.org", false}, TextCase{"node.example.org:0", false},
                      TextCase{"node.example.org:65536", false}, TextCase{"-nd", false},
                      TextCase{"*", false}, TextCase{"node.example.org\nexec x", false},
                      TextCase{"node..example.org", false}, TextCase{"[::1", false},
                      TextCase{"host\"quoted", false}));

class PasswordTexts : public ::testing::TestWithParam<TextCase> {};
TEST_P(PasswordTexts, AreOneWordOfPrintableCharacters) {
  EXPECT_EQ(IsSessionPasswordText(GetParam().text), GetParam().accepted) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordTexts,
    ::testing::Values(TextCase{"", true}, TextCase{"secret", true}, TextCase{"S3cr#t!x", true},
                      TextCase{"two words", false}, TextCase{"-option", false},
                      TextCase{"quo\"te", false}, TextCase{"back\\slash", false},
                      TextCase{"line\nexec", false}, TextCase{"Пароль", false},
                      TextCase{"0123456789012345678901234567890123456789", true},
                      TextCase{"01234567890123456789012345678901234567890", false}));

TEST_F(BinkdConfigTest, WhatCannotBeWrittenIsNamedAndNothingIsWritten) {
  struct Case {
    const char* key;
    const char* value;
    const char* named;  // a part of the problem's words
  };
  const Case cases[] = {
      {DEFAULT_YOURFIDO, "", "\"Your Fido\""},
      {NODE_HOST, "", "\"Node host\""},
      {NODE_HOST, "no host", "\"Node host\""},
      {SESSION_PASSWORD, "two words", "\"Session password\""},
      {INBOUND, "relative/inbound", "Inbound directory"},
      {OUTBOUND, "/home/pia/it's here", "Outbound directory"},
  };
  const BMessage good = settings_;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    settings_ = good;
    settings_.RemoveName(c.key);
    settings_.AddString(c.key, c.value);
    std::string problem;
    EXPECT_EQ(CheckConnection(Connection(), &problem), B_BAD_VALUE);
    EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    EXPECT_EQ(WriteBinkdConf(Connection(), true), B_BAD_VALUE);
    EXPECT_FALSE(fs::exists(ConfPath()));
  }
}

TEST_F(BinkdConfigTest, NoNameOrOriginCanAddALineOfItsOwn) {
  settings_.RemoveName(ORIGIN);
  settings_.AddString(ORIGIN, "Pia\"\nexec \"/bin/rm -rf /home/pia\" *.pkt\n#");
  settings_.RemoveName(DEFAULT_YOURNAME);
  settings_.AddString(DEFAULT_YOURNAME, "Pia\\\" Point\r\nnode 1:1/1 evil.example.org -");
  ASSERT_EQ(WriteBinkdConf(Connection(), false), B_OK);
  const std::string text = ReadFile(ConfPath());
  EXPECT_EQ(text.find("\nexec \"/bin/rm"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nnode 1:1/1"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsysname \"Pia' exec '/bin/rm -rf /home/pia' *.pkt #\"\n"),
            std::string::npos)
      << text;
  if (BinkdInstalled()) {
    const std::string dump = BinkdDump();
    EXPECT_EQ(dump.find("refused"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("/bin/rm\" on"), std::string::npos) << dump;
  }
}

TEST_F(BinkdConfigTest, AFileThatIsNotOursIsReplacedOnlyWhenAskedAndKeptBeside) {
  const std::string theirs = "# my own binkd.conf\nsysname \"Mine\"\n";
  ASSERT_TRUE(WriteFile(ConfPath(), theirs));
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kSomeoneElses);
  EXPECT_EQ(WriteBinkdConf(Connection(), false), B_FILE_EXISTS);
  EXPECT_EQ(ReadFile(ConfPath()), theirs);

  ASSERT_EQ(WriteBinkdConf(Connection(), true), B_OK);
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kOurs);
  EXPECT_EQ(ReadFile(ConfPath() + ".old"), theirs);
  // Ours is written again without a question, and the copy stays.
  settings_.RemoveName(NODE_HOST);
  settings_.AddString(NODE_HOST, "other.example.org");
  ASSERT_EQ(WriteBinkdConf(Connection(), false), B_OK);
  EXPECT_NE(ReadFile(ConfPath()).find("other.example.org"), std::string::npos);
  EXPECT_EQ(ReadFile(ConfPath() + ".old"), theirs);
  // A second file of someone else's does not replace the first one's copy.
  const std::string again = "# another one\n";
  ASSERT_TRUE(WriteFile(ConfPath(), again));
  ASSERT_EQ(WriteBinkdConf(Connection(), true), B_OK);
  EXPECT_EQ(ReadFile(ConfPath() + ".old"), theirs);
  EXPECT_EQ(ReadFile(ConfPath() + ".old.2"), again);
  // A link in binkd.conf's place is nobody's file of ours either.
  fs::remove(ConfPath());
  fs::create_symlink(root_ + "/elsewhere", ConfPath());
  EXPECT_EQ(StateOfBinkdConf(ConfPath()), BinkdConfState::kSomeoneElses);
}

TEST_F(BinkdConfigTest, TheNodesBusyFlagIsFoundWhereBinkdKeepsIt) {
  EXPECT_FALSE(NodeBusyFlagHeld(settings_, "2:500/17"));
  for (const char* flag : {"01f40011.bsy", "01f40011.csy"}) {
    ASSERT_TRUE(WriteFile(OutboundPath(flag), "4711\n"));
    EXPECT_TRUE(NodeBusyFlagHeld(settings_, "2:500/17")) << flag;
    // Another node's flag is not this one's.
    EXPECT_FALSE(NodeBusyFlagHeld(settings_, "2:500/18")) << flag;
    fs::remove(OutboundPath(flag));
  }
  // A zone of another network lies beside the outbound.
  fs::create_directory(outbound_ + ".015");
  ASSERT_TRUE(WriteFile(outbound_ + ".015/00010064.bsy", "1\n"));
  EXPECT_TRUE(NodeBusyFlagHeld(settings_, "21:1/100"));
}

TEST(PollMinutes, TakeOnlyANumberOfMinutesUpToAWeek) {
  const struct {
    const char* text;
    int32 minutes;
  } cases[] = {{"", 0},      {"0", 0},  {"15", 15}, {" 30 ", 30}, {"10080", 10080},
               {"10081", 0}, {"-5", 0}, {"1.5", 0}, {"ten", 0},   {"999999", 0}};
  for (const auto& c : cases) {
    BMessage settings;
    settings.AddString(POLL_MINUTES, c.text);
    EXPECT_EQ(PollMinutesOf(settings), c.minutes) << c.text;
  }
  EXPECT_EQ(PollMinutesOf(BMessage()), 0);
}

}  // namespace
