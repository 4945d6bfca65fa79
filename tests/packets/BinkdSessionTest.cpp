// What binkd's output tells of a poll: real recordings of binkd 1.1a's console (conlog 4) for
// a session that went well, a wrong password, a node that does not answer, an unknown host, a
// busy flag that kept binkd from calling and a binkd.conf it could not read, each read line by
// line as the poll reads it; and single lines of other kinds.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "packets/BinkdSession.h"

namespace {

using Step = BinkdSession::Step;
using Failure = BinkdSession::Failure;

std::vector<std::string> RecordedLines(const std::string& name) {
  std::ifstream file(std::string(BINKD_OUTPUT_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  EXPECT_FALSE(lines.empty()) << name;
  return lines;
}

// Feeds a recording and then binkd's end (status 0, as binkd ends every poll); the texts shown
// whenever the session said it changed.
std::vector<std::string> Replay(const std::string& name, BinkdSession* session, bool busyFlag) {
  std::vector<std::string> shown;
  for (const std::string& line : RecordedLines(name)) {
    if (session->Take(line)) shown.push_back(session->Text());
  }
  session->Ended(0, 0, busyFlag);
  return shown;
}

TEST(BinkdSession, AGoodSessionShowsEachStepAndEndsDone) {
  BinkdSession session;
  const std::vector<std::string> shown = Replay("good.txt", &session, false);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Calling 2:500/17…",
                       "Connecting to 127.0.0.1…",
                       "Connected; logging in…",
                       "Logged in.",
                       "Sending 01f40011.out (3,000 bytes)…",
                       "Receiving d10ebacd.pkt (5,000 bytes)…",
                       "Done: 1 file sent, 1 received.",
                   }));
  EXPECT_EQ(session.CurrentStep(), Step::kDone);
  EXPECT_EQ(session.CurrentFailure(), Failure::kNone);
  EXPECT_EQ(session.Sent(), 1);
  EXPECT_EQ(session.Received(), 1);
  // binkd's own line, as it wrote it: without the console's padding.
  EXPECT_EQ(session.BinkdLine(),
            "+ 19:58 [30988] done (to 2:500/17@fidonet, OK, S/R: 1/1 (3000/5000 bytes))");
}

struct FailureCase {
  const char* recording;
  bool busyFlag;
  Failure failure;
  const char* text;
  const char* binkdLine;
};

class BinkdFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BinkdFailures, AreSaidInWordsBesideBinkdsOwnLine) {
  const FailureCase& c = GetParam();
  BinkdSession session;
  Replay(c.recording, &session, c.busyFlag);
  EXPECT_EQ(session.CurrentStep(), Step::kFailed);
  EXPECT_EQ(session.CurrentFailure(), c.failure);
  EXPECT_EQ(session.Text(), c.text);
  EXPECT_EQ(session.BinkdLine(), c.binkdLine);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, BinkdFailures,
    ::testing::Values(
        FailureCase{"wrong-password.txt", false, Failure::kWrongPassword,
                    "The node refused the session password: check \"Session password\" in Mobek "
                    "Setup against the one your node gave you.",
                    "? 19:58 [30995] rerror: Bad password"},
        FailureCase{"no-answer.txt", false, Failure::kNoAnswer,
                    "The node does not answer: it may be down, or \"Node host\" in Mobek Setup is "
                    "wrong.",
                    "? 19:58 [31000] connection to 2:500/17@fidonet failed: Connection refused"},
        FailureCase{"unknown-host.txt", false, Failure::kUnknownHost,
                    "The node's host name is not known: check \"Node host\" in Mobek Setup and "
                    "your Internet connection.",
                    "+ 19:58 [31004] getaddrinfo failed: Name or service not known (-2)"},
        FailureCase{"busy.txt", true, Failure::kBusy,
                    "The outbound is busy: another binkd or an export holds the node's busy flag. "
                    "Poll again when it is done.",
                    "19:58 [31007] the queue is empty, quitting..."},
        FailureCase{"busy.txt", false, Failure::kNotCalled,
                    "binkd made no call to the node: it may hold calls after failed ones, or the "
                    "node is missing from binkd.conf.",
                    "19:58 [31007] the queue is empty, quitting..."},
        FailureCase{"config.txt", false, Failure::kConfig,
                    "binkd cannot use binkd.conf: save the settings in Mobek Setup again, or mend "
                    "the file.",
                    "? 19:58 [31010] 'sysname' must be defined"}),
    [](const auto& info) {
      std::string name = info.param.recording;
      name = name.substr(0, name.find('.'));
      for (char& c : name)
        if (c == '-') c = '_';
      return name + (info.param.busyFlag ? "_flag" : "");
    });

TEST(BinkdSession, LinesOfOtherKindsChangeNothing) {
  BinkdSession session;
  for (const char* line : {
           "",
           "Imported 1 messages.",                         // a hook's own output
           "dc23b2af.pkt           4%\rb75fb4bf.pkt  6%",  // percentages without a log line
           "+ 19:58 [30988] Remote supports GZ mode",
           "- 19:58 [30988] SYS N",
           "  19:58 no pid in brackets",
       }) {
    EXPECT_FALSE(session.Take(line)) << line;
  }
  EXPECT_EQ(session.CurrentStep(), Step::kStarting);
  EXPECT_EQ(session.Text(), "Starting binkd…");
}

TEST(BinkdSession, ASessionCutOffWithoutItsEndIsBroken) {
  BinkdSession session;
  EXPECT_TRUE(session.Take("+ 10:00 [1] call to 2:500/17@fidonet"));
  EXPECT_TRUE(session.Take("  10:00 [1] trying node.example.org [192.0.2.1]:24554..."));
  EXPECT_FALSE(session.Take("? 10:00 [1] recv: connection closed by foreign host"));
  // Killed before it could say more.
  session.Ended(-1, 9, false);
  EXPECT_EQ(session.CurrentFailure(), Failure::kBroken);
  EXPECT_EQ(session.Text(), "The session with the node failed.");
  EXPECT_EQ(session.BinkdLine(), "? 10:00 [1] recv: connection closed by foreign host");
}

TEST(BinkdSession, TheFirstCauseStandsAndTheNodesOwnWordsCount) {
  BinkdSession session;
  session.Take("+ 10:00 [1] call to 2:500/17@fidonet");
  EXPECT_TRUE(session.Take("? 10:00 [1] remote busy: try again later"));
  EXPECT_EQ(session.CurrentFailure(), Failure::kNodeBusy);
  // binkd's closing line of a failed session names no cause of its own.
  EXPECT_FALSE(
      session.Take("+ 10:00 [1] done (to 2:500/17@fidonet, failed, S/R: 0/0 (0/0 bytes))"));
  EXPECT_EQ(session.CurrentFailure(), Failure::kNodeBusy);
  EXPECT_EQ(session.BinkdLine(), "? 10:00 [1] remote busy: try again later");
}

TEST(BinkdSession, ProgramMissing) {
  BinkdSession session;
  session.NotStarted(false, "binkd was found neither on the search path nor in /usr/sbin");
  EXPECT_EQ(session.Text(), "binkd is not installed: apt install binkd");
  EXPECT_EQ(session.BinkdLine(), "binkd was found neither on the search path nor in /usr/sbin");
}

}  // namespace
