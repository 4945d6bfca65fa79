// The AreaFix robots' replies, a table of samples per dialect, each with the list it must give;
// and what the reader keeps of them per node.

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "areafix/AreaFixReply.h"
#include "areafix/AreaFixRequest.h"
#include "areafix/SubscriptionState.h"
#include "store/FidoMessage.h"
#include "tests/packets/crashmail_sandbox.h"

namespace {

struct Sample {
  const char* name;
  AreaFixDialect dialect;
  const char* text;
  // "TAG" offered, "*TAG" offered and linked (with the list marking), "=TAG" named by a query,
  // "+TAG:outcome" a result, "!refusal" the whole request refused.
  std::vector<std::string> expected;
};

std::vector<std::string> Summary(const AreaFixReply& reply) {
  std::vector<std::string> summary;
  if (reply.refused) summary.push_back("!" + reply.refusal);
  for (const OfferedArea& area : reply.offered) {
    if (reply.hasList)
      summary.push_back((reply.marksLinked && area.subscribed ? "*" : "") + area.tag);
  }
  for (const std::string& tag : reply.linked) summary.push_back("=" + tag);
  for (const RequestResult& result : reply.results)
    summary.push_back("+" + result.tag + ":" + OutcomeText(result.outcome));
  return summary;
}

const Sample kSamples[] = {
    // crashmail's own words, as its AreaFix answers (CR line ends, kludges, the Via line).
    {"crashmail list",
     AreaFixDialect::kCrashmail,
     "\x01TOPT 3\rThis is a list of all available areas at 2:500/17.0:\r\r Group: \r\r"
     " Tagname                       Description                         KB/week\r"
     " ----------------------------  ---------------------------------   -------\r"
     " ECHO_A                        First echo                                ?\r"
     "*ECHO_B                        Second echo                               ?\r"
     "%ECHO_FED                      Fed by the point                         12\r\r"
     "Totally 3 areas, you are connected to 2 of them.\r"
     "A '*' means that you are connected to the area.\r"
     "A '%' means that you are the feed for the area.\r"
     "\x01Via 2:500/17 @20261225.185950 CrashMail II/Linux 1.7\r",
     {"ECHO_A", "*ECHO_B", "*ECHO_FED"}},
    {"crashmail query",
     AreaFixDialect::kCrashmail,
     "This is a list of all connected areas at 2:500/17.0:\r\r Group: \r\r"
     " Tagname                       Description                         KB/week\r"
     " ----------------------------  ---------------------------------   -------\r"
     " ECHO_B                        Second echo                               ?\r\r"
     "1 linked areas.\rA '%' means that you are the feed for the area.\r",
     {"=ECHO_B"}},
    {"crashmail results",
     AreaFixDialect::kUnknown,
     "%LIST                          Sending list of all areas\r"
     "+ECHO_B                        Attached\r"
     "-ECHO_A                        Detached\r"
     "+NOPE                          Unknown area\r"
     "+ECHO_B                        You are already attached to that area\r"
     "+ECHO_C                        You don't have access to that area\r"
     "-ECHO_D                        You are not attached to that area\r",
     {"+ECHO_B:subscribed", "+ECHO_A:unsubscribed", "+NOPE:not found", "+ECHO_B:subscribed",
      "+ECHO_C:refused", "+ECHO_D:unsubscribed"}},
    {"crashmail wrong password",
     AreaFixDialect::kUnknown,
     "\x01TOPT 3\rSorry, wrong password.\r",
     {"!Sorry, wrong password."}},
    // hpt: dot leaders, '*' for active links, its legend below the list.
    {"hpt list",
     AreaFixDialect::kHpt,
     "Available Area List:\n\n"
     "* FIDO.TEST ........................ Test echo of the region\n"
     "  RU.LINUX ......................... Linux talk\n"
     "& SU.HUMOR ......................... Jokes (paused)\n\n"
     " '*' = area active for 2:5020/1042.7\n"
     " '&' = area is paused for 2:5020/1042.7\n\n"
     "--- hpt/lnx 1.9.0\n"
     " * Origin: Node (2:5020/1042)\n",
     {"*FIDO.TEST", "RU.LINUX", "*SU.HUMOR"}},
    {"hpt query",
     AreaFixDialect::kHpt,
     "Linked Area List:\n\nFIDO.TEST\nSU.HUMOR\n\n'*' = area active for 2:5020/1042.7\n",
     {"=FIDO.TEST", "=SU.HUMOR"}},
    {"hpt results",
     AreaFixDialect::kUnknown,
     "FIDO.TEST                        Already linked\n"
     "RU.LINUX                         Added\n"
     "SU.HUMOR                         Unlinked\n"
     "RU.NONE                          Not found\n"
     "RU.PRIVATE                       No access\n",
     {"+FIDO.TEST:subscribed", "+RU.LINUX:subscribed", "+SU.HUMOR:unsubscribed",
      "+RU.NONE:not found", "+RU.PRIVATE:refused"}},
    {"hpt security violation",
     AreaFixDialect::kUnknown,
     "Security violation: the password you sent is not the one of 2:5020/1042.7\n",
     {"!Security violation: the password you sent is not the one of 2:5020/1042.7"}},
    // SBBSecho: a plain list after its heading, results as sentences.
    {"SBBSecho list",
     AreaFixDialect::kSbbsecho,
     "The following areas are available to 21:1/100.3:\r\n\r\n"
     "FSX_GEN                  fsxNet General Chat\r\n"
     "FSX_BOT                  fsxNet Bots and Automation\r\n"
     "FSX_NET                  fsxNet Administration\r\n",
     {"FSX_GEN", "FSX_BOT", "FSX_NET"}},
    {"SBBSecho query",
     AreaFixDialect::kSbbsecho,
     "Connected Areas\r\n---------------\r\nFSX_GEN\r\nFSX_NET\r\n",
     {"=FSX_GEN", "=FSX_NET"}},
    {"SBBSecho results",
     AreaFixDialect::kUnknown,
     "FSX_BOT added.\r\nFSX_NET removed.\r\nFSX_NOPE not found.\r\n"
     "Already connected: FSX_GEN\r\n",
     {"+FSX_BOT:subscribed", "+FSX_NET:unsubscribed", "+FSX_NOPE:not found",
      "+FSX_GEN:subscribed"}},
    {"SBBSecho invalid password",
     AreaFixDialect::kUnknown,
     "Invalid Password\r\n",
     {"!Invalid Password"}},
    // Mystic: capital headings, a mark before each result.
    {"Mystic list",
     AreaFixDialect::kMystic,
     "AREAFIX AREA LIST\r=================\r\r"
     "* FSX_GEN        fsxNet General Chat\r"
     "  FSX_DAT        fsxNet Data Exchange\r\r* = Subscribed\r",
     {"*FSX_GEN", "FSX_DAT"}},
    {"Mystic results",
     AreaFixDialect::kMystic,
     "AREAFIX REQUEST RESULTS\r=======================\r\r"
     "+ FSX_DAT        ADDED\r- FSX_GEN        REMOVED\r? FSX_XYZ        NOT FOUND\r",
     {"+FSX_DAT:subscribed", "+FSX_GEN:unsubscribed", "+FSX_XYZ:not found"}},
    // A robot of no known dialect: lines that start with a tag are its list.
    {"unknown robot",
     AreaFixDialect::kUnknown,
     "Hello Point,\n\nhere is what I carry:\n\n"
     "LOCAL.CHAT    Talk of the town\nLOCAL.SALE    Buy and sell\nNET.ANNOUNCE\n\n"
     "Regards, the robot\n",
     {"LOCAL.CHAT", "LOCAL.SALE", "NET.ANNOUNCE"}},
};

TEST(AreaFixReplyTest, EachDialectGivesItsList) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const AreaFixReply reply = ParseAreaFixReply(sample.text);
    EXPECT_EQ(Summary(reply), sample.expected);
    if (sample.dialect != AreaFixDialect::kUnknown) {
      EXPECT_EQ(reply.dialect, sample.dialect);
    }
  }
}

TEST(AreaFixReplyTest, DescriptionsLoseTheirLeadersAndTrafficColumn) {
  const AreaFixReply crashmail = ParseAreaFixReply(kSamples[0].text);
  ASSERT_EQ(crashmail.offered.size(), 3u);
  EXPECT_EQ(crashmail.offered[0].description, "First echo");
  EXPECT_EQ(crashmail.offered[2].description, "Fed by the point");
  const AreaFixReply hpt = ParseAreaFixReply(kSamples[4].text);
  ASSERT_EQ(hpt.offered.size(), 3u);
  EXPECT_EQ(hpt.offered[1].description, "Linux talk");
}

TEST(AreaFixReplyTest, TagsAreWordsOfTagCharacters) {
  for (const char* tag : {"FIDO.TEST", "R50.SYSOP", "ECHO_A", "a", "X-1"})
    EXPECT_TRUE(IsAreaTag(tag));
  for (const std::string& word : {std::string(), std::string("two words"), std::string("quote'd"),
                                  std::string("comma,"), std::string(80, 'A')})
    EXPECT_FALSE(IsAreaTag(word)) << word;
}

TEST(AreaFixReplyTest, RequestsCarryThePasswordAsSubjectAndOneLinePerChange) {
  FidoMessage msg;
  FidoAddr node, point;
  node = "2:500/17";
  point = "2:500/17.3";
  const AreaFixSender sender{"Point User", point, "NET_2_500_17_3"};
  ASSERT_EQ(
      MakeAreaFixRequest(sender, node, "s3cret", ChangeRequestText({"ECHO_B"}, {"ECHO_A"}), &msg),
      B_OK);
  EXPECT_STREQ(msg.to, "AreaFix");
  EXPECT_STREQ(msg.subject, "s3cret");
  EXPECT_STREQ(msg.area, "NET_2_500_17_3");
  EXPECT_EQ(msg.toAddr, node);
  EXPECT_EQ(msg.fromAddr, point);
  EXPECT_EQ(msg.flags, MSGF_EXPORT);
  EXPECT_STREQ(msg.body, "+ECHO_B\n-ECHO_A\n");
  EXPECT_EQ(ListRequestText(), "%LIST\n%QUERY\n");
  EXPECT_EQ(MakeAreaFixRequest(sender, node, "pw", "", &msg), B_BAD_VALUE);
  EXPECT_EQ(MakeAreaFixRequest(sender, FidoAddr(), "pw", "x", &msg), B_BAD_VALUE);
}

class SubscriptionStateTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("mobek-areafix");
    node_ = "2:500/17";
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Path() const { return dir_ + "/" + SubscriptionState::FileName(node_); }

  std::string dir_;
  FidoAddr node_;
};

TEST_F(SubscriptionStateTest, ListsQueriesAndResultsMakeTheRowsAndSurviveASave) {
  SubscriptionState state = SubscriptionState::Load(Path(), node_);
  EXPECT_TRUE(state.Rows().empty());
  state.Apply(ParseAreaFixReply(kSamples[0].text), 10);  // crashmail list
  state.Apply(ParseAreaFixReply(kSamples[1].text), 11);  // crashmail query: only ECHO_B
  ASSERT_EQ(state.Rows().size(), 3u);
  EXPECT_FALSE(state.Find("ECHO_A")->linked);
  EXPECT_TRUE(state.Find("ECHO_B")->linked);
  EXPECT_FALSE(state.Find("ECHO_FED")->linked);
  state.Requested({"ECHO_A"}, {"ECHO_B"}, 12);
  EXPECT_EQ(state.Find("ECHO_A")->pending, '+');
  state.Apply(ParseAreaFixReply("+ECHO_A     Attached\r-ECHO_B     Detached\r"), 13);
  EXPECT_TRUE(state.Find("ECHO_A")->linked);
  EXPECT_EQ(state.Find("ECHO_A")->result, AreaOutcome::kSubscribed);
  EXPECT_EQ(state.Find("ECHO_A")->pending, 0);
  EXPECT_FALSE(state.Find("ECHO_B")->linked);
  EXPECT_EQ(state.TakeNewlySubscribed(), std::vector<std::string>{"ECHO_A"});
  EXPECT_TRUE(state.TakeNewlySubscribed().empty());
  // A reply that subscribes the point to what it never asked for makes no area.
  state.Apply(ParseAreaFixReply("+ECHO_FED     Attached\r"), 14);
  EXPECT_TRUE(state.Find("ECHO_FED")->linked);
  EXPECT_TRUE(state.TakeNewlySubscribed().empty());
  EXPECT_FALSE(state.NoteRead("2:500/17 0001"));
  EXPECT_TRUE(state.NoteRead("2:500/17 0001"));
  ASSERT_EQ(state.Save(Path()), B_OK);

  const SubscriptionState again = SubscriptionState::Load(Path(), node_);
  ASSERT_EQ(again.Rows().size(), 3u);
  EXPECT_EQ(again.Find("ECHO_A")->description, "First echo");
  EXPECT_TRUE(again.Find("ECHO_A")->linked);
  EXPECT_EQ(again.Find("ECHO_B")->result, AreaOutcome::kUnsubscribed);
  EXPECT_EQ(again.Requested(), 12);
  EXPECT_EQ(again.Answered(), 14);
  // Another node's file is not this node's state.
  FidoAddr other;
  other = "2:500/18";
  EXPECT_TRUE(SubscriptionState::Load(Path(), other).Rows().empty());
}

// A long list in no order of ours, over rows known already: every echo once, in tag order, and
// what was known of an echo before stays with it.
TEST_F(SubscriptionStateTest, AListInAnyOrderJoinsTheKnownRowsInTagOrder) {
  SubscriptionState state = SubscriptionState::Load(Path(), node_);
  state.Requested({"ECHO_0500"}, {}, 1);
  std::string list = "Here is a list of all available areas:\n\n";
  for (int i = 999; i >= 0; --i) {
    char row[64];
    std::snprintf(row, sizeof row, "ECHO_%04d   Echo number %d\n", (i * 7) % 1000, i);
    list += row;
  }
  state.Apply(ParseAreaFixReply(list), 2);
  state.Apply(ParseAreaFixReply("Linked areas:\nECHO_0007\nECHO_0007\nECHO_1000\n"), 3);
  ASSERT_EQ(state.Rows().size(), 1001u);
  for (size_t i = 0; i < state.Rows().size(); ++i) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "ECHO_%04zu", i);
    ASSERT_EQ(state.Rows()[i].tag, tag);
    EXPECT_TRUE(state.Rows()[i].offered) << tag;
    EXPECT_EQ(state.Rows()[i].linked, i == 7 || i == 1000) << tag;
  }
  EXPECT_EQ(state.Find("ECHO_0500")->pending, '+');
}

TEST_F(SubscriptionStateTest, ARefusalMarksWhatWaitedAsRefused) {
  SubscriptionState state = SubscriptionState::Load(Path(), node_);
  state.Apply(ParseAreaFixReply(kSamples[0].text), 10);
  state.Requested({"ECHO_A"}, {}, 11);
  state.Apply(ParseAreaFixReply("Sorry, wrong password.\r"), 12);
  EXPECT_EQ(state.Refusal(), "Sorry, wrong password.");
  EXPECT_EQ(state.Find("ECHO_A")->result, AreaOutcome::kRefused);
  EXPECT_FALSE(state.Find("ECHO_A")->linked);
  // The rows the list gave stay.
  EXPECT_EQ(state.Rows().size(), 3u);
  EXPECT_TRUE(state.TakeNewlySubscribed().empty());
}

}  // namespace
