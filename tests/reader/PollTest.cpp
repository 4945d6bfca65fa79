// Poll from the reader with a stand-in for binkd that plays recordings of binkd's output: the
// status window shows each step of the session and then the import, the failures a point meets
// in words beside binkd's own line, a second poll while one runs is refused with a note, Stop
// ends binkd, "Poll every N minutes" polls by a clock the test controls, a quit lets an export
// finish its message, and an import of 10,000 messages shows how far it got.

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "ExchangeFixture.h"
#include "PollFixture.h"
#include "app/PollSchedule.h"
#include "import_packet_builder.h"
#include "interface/Button.h"
#include "packets/ExportSteps.h"
#include "packets/PackedMessage.h"
#include "testing/ControlDriver.h"

namespace fs = std::filesystem;

namespace {

// The export of the quit test holds at its first appended message until the test lets it go.
struct HeldExport {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;
  bool go = false;
};
HeldExport* gHeld = nullptr;

void HoldAfterTheFirstMessage(ExportStep step, int32 count) {
  if (step != ExportStep::kMessageAppended || count != 1 || gHeld == nullptr) return;
  std::unique_lock<std::mutex> hold(gHeld->lock);
  gHeld->reached = true;
  gHeld->changed.notify_all();
  gHeld->changed.wait_for(hold, std::chrono::seconds(20), [] { return gHeld->go; });
}

TEST_F(PollTest, TheStatusWindowShowsEveryStepOfTheSessionAndThenTheImport) {
  StartReader();
  MessageTap* tap = TapStatusWindow();
  ASSERT_NE(tap, nullptr);
  FakeBinkd("good.txt");
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_EQ(Shown(tap, EXCHANGE_SESSION),
            (std::vector<std::string>{
                "Starting binkd…", "Calling 2:500/17…", "Connecting to 127.0.0.1…",
                "Connected; logging in…", "Logged in.", "Sending 01f40011.out (3,000 bytes)…",
                "Receiving d10ebacd.pkt (5,000 bytes)…", "Done: 1 file sent, 1 received."}));
  EXPECT_EQ(Shown(tap, EXCHANGE_EXPORT),
            (std::vector<std::string>{"Exporting…", "Exported 0 messages."}));
  EXPECT_EQ(Shown(tap, EXCHANGE_IMPORT),
            (std::vector<std::string>{"Waits for the session.", "Importing…",
                                      "Imported 0 messages, 0 duplicates deleted, 0 bad files."}));
  // The export went before binkd, the import after it.
  size_t exported = 0, called = 0, importing = 0;
  for (size_t i = 0; i < tap->received.size(); ++i) {
    const BMessage& state = tap->received[i];
    if (exported == 0 && std::string(state.GetString(EXCHANGE_SESSION, "")) == "Starting binkd…")
      exported = i;
    if (called == 0 && std::string(state.GetString(EXCHANGE_SESSION, "")) == "Calling 2:500/17…")
      called = i;
    if (importing == 0 && std::string(state.GetString(EXCHANGE_IMPORT, "")) == "Importing…")
      importing = i;
  }
  EXPECT_LT(exported, called);
  EXPECT_LT(called, importing);
  EXPECT_STREQ(StatusWindow()->Headline(), (PollTitle() + ": done").c_str());
  EXPECT_STREQ(StatusWindow()->BinkdLine(),
               "+ 19:58 [30988] done (to 2:500/17@fidonet, OK, S/R: 1/1 (3000/5000 bytes))");
  EXPECT_FALSE(StatusWindow()->StopEnabled());
  EXPECT_EQ(BinkdArguments(), "-p\n-P\n2:500/17\n" + programs_->Path("binkd.conf") + "\n");
  EXPECT_TRUE(driver_->Alerts().empty());
}

struct Failing {
  const char* recording;
  const char* words;
  const char* binkdLine;
};

TEST_F(PollTest, AFailingSessionIsToldInWordsBesideBinkdsLine) {
  const Failing cases[] = {
      {"wrong-password.txt",
       "The node refused the session password: check \"Session password\" in Mobek Setup against "
       "the one your node gave you.",
       "? 19:58 [30995] rerror: Bad password"},
      {"no-answer.txt",
       "The node does not answer: it may be down, or \"Node host\" in Mobek Setup is wrong.",
       "? 19:58 [31000] connection to 2:500/17@fidonet failed: Connection refused"},
      {"config.txt",
       "binkd cannot use binkd.conf: save the settings in Mobek Setup again, or mend the file.",
       "? 19:58 [31010] 'sysname' must be defined"},
  };
  StartReader();
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.recording);
    FakeBinkd(c.recording);
    Command(MSG_POLL);
    ASSERT_TRUE(WaitForExchangeEnd());
    ASSERT_NE(StatusWindow(), nullptr);
    EXPECT_STREQ(StatusWindow()->SessionLine(), c.words);
    EXPECT_STREQ(StatusWindow()->BinkdLine(), c.binkdLine);
    EXPECT_STREQ(StatusWindow()->Headline(), (PollTitle() + ": something went wrong").c_str());
  }
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(PollTest, WithoutBinkdOrAConnectionNothingRunsAndTheWindowSaysWhatToDo) {
  StartReader();
  ExchangeRunner::SetBinkdLookupForTesting([] { return std::string(); });
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForExchangeEnd());
  ASSERT_NE(StatusWindow(), nullptr);
  EXPECT_STREQ(StatusWindow()->SessionLine(), "binkd is not installed: apt install binkd");
  EXPECT_STREQ(StatusWindow()->BinkdLine(),
               "binkd was found neither on the search path nor in /usr/sbin");
  EXPECT_STREQ(StatusWindow()->ExportLine(), "");

  FakeBinkd("good.txt");
  fs::remove(programs_->Path("binkd.conf"));
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->SessionLine(),
               "No connection is set up: fill in \"Node address\", \"Node host\" and \"Session "
               "password\" in Mobek Setup and save.");
  EXPECT_FALSE(fs::exists(programs_->Path("binkd-args"))) << "binkd did not run";
}

TEST_F(PollTest, ASecondRequestWhileAPollRunsIsRefusedWithANote) {
  StartReader();
  FakeBinkd("good.txt", true);
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForCall());
  EXPECT_TRUE(StatusWindow()->StopEnabled());
  Command(MSG_POLL);
  EXPECT_STREQ(StatusWindow()->NoteLine(), "A poll is running already: this one was not started.");
  Command(MSG_IMPORT);
  EXPECT_STREQ(StatusWindow()->NoteLine(),
               "A poll is running: the import asked for was not started (the poll exports and "
               "imports too).");
  EXPECT_EQ(ExchangeRuns(), 1);
  LetBinkdEnd();
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->SessionLine(), "Done: 1 file sent, 1 received.");
  EXPECT_EQ(ExchangeRuns(), 1);
  // Once it has ended, the next one runs.
  FakeBinkd("good.txt");
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_EQ(ExchangeRuns(), 2);
}

TEST_F(PollTest, StopEndsBinkdAndLeavesWhatCameInForTheNextImport) {
  StartReader();
  FakeBinkd("good.txt", true);
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForCall());
  ASSERT_EQ(ControlDriver::ClickButton(StatusWindow(), "Stop"), B_OK);
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->SessionLine(), "Stopped.");
  EXPECT_STREQ(StatusWindow()->ImportLine(),
               "What binkd received waits in the inbound for the next import.");
  EXPECT_STREQ(StatusWindow()->Headline(), (PollTitle() + ": stopped").c_str());
}

TEST_F(PollTest, PollEveryNMinutesPollsByTheClockAndTellsOnlyTheFirstOfItsFailures) {
  settings_.AddString(POLL_MINUTES, "15");
  WriteSettings(settings_);
  StartReader();
  time_t now = 1700000000;
  app_->Lock();
  app_->Schedule()->SetClock([&now] { return now; });
  EXPECT_EQ(app_->Schedule()->Minutes(), 15);
  EXPECT_EQ(app_->Schedule()->SecondsLeft(), 15 * 60);
  app_->Unlock();
  FakeBinkd("good.txt");
  const time_t start = now;
  auto tickAt = [&](int minutes) {
    now = start + minutes * 60;
    Command(PollSchedule::kTick);
    EXPECT_TRUE(WaitForExchangeEnd());
  };
  tickAt(14);
  EXPECT_EQ(ExchangeRuns(), 0) << "not due yet";
  tickAt(15);
  EXPECT_EQ(ExchangeRuns(), 1);
  EXPECT_EQ(StatusWindow(), nullptr) << "a poll that went well shows nothing";
  EXPECT_TRUE(fs::exists(programs_->Path("binkd-args")));

  // A poll by hand counts too: the next is due a whole interval after it.
  now = start + 20 * 60;
  Command(MSG_POLL);
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_EQ(ExchangeRuns(), 2);
  ASSERT_NE(StatusWindow(), nullptr);
  driver_->CloseWindow(StatusWindow());
  ASSERT_TRUE(driver_->WaitFor([this] { return StatusWindow() == nullptr; }));
  tickAt(30);
  EXPECT_EQ(ExchangeRuns(), 2);
  tickAt(35);
  EXPECT_EQ(ExchangeRuns(), 3);
  EXPECT_EQ(StatusWindow(), nullptr);

  // A node that does not answer is told once, not at every poll.
  FakeBinkd("no-answer.txt");
  tickAt(50);
  EXPECT_EQ(ExchangeRuns(), 4);
  ASSERT_NE(StatusWindow(), nullptr);
  EXPECT_STREQ(StatusWindow()->SessionLine(),
               "The node does not answer: it may be down, or \"Node host\" in Mobek Setup is "
               "wrong.");
  driver_->CloseWindow(StatusWindow());
  ASSERT_TRUE(driver_->WaitFor([this] { return StatusWindow() == nullptr; }));
  tickAt(65);
  EXPECT_EQ(ExchangeRuns(), 5);
  EXPECT_EQ(StatusWindow(), nullptr);
  // After a good poll the next failure is news again.
  FakeBinkd("good.txt");
  tickAt(80);
  FakeBinkd("no-answer.txt");
  tickAt(95);
  EXPECT_EQ(ExchangeRuns(), 7);
  EXPECT_NE(StatusWindow(), nullptr);
  EXPECT_TRUE(driver_->Alerts().empty());
}

// Quitting while an export writes asks it to stop: it finishes the message it writes, closes
// the packet whole and leaves the rest flagged, and the program waits for it after its windows
// have gone, so nothing is cut off in the middle.
TEST_F(PollTest, AQuitDuringAnExportLetsItFinishItsMessageAndLeavesTheRestFlagged) {
  StartReader();
  std::vector<std::string> ids;
  for (const char* subject : {"First", "Second", "Third"}) {
    const entry_ref ref = SaveMessage(subject, kArea, MSGF_EXPORT);
    ids.push_back(ref.name);
  }
  HeldExport held;
  gHeld = &held;
  SetExportStepHookForTesting(&HoldAfterTheFirstMessage);
  Command(MSG_EXPORT);
  {
    std::unique_lock<std::mutex> hold(held.lock);
    ASSERT_TRUE(
        held.changed.wait_for(hold, std::chrono::seconds(20), [&] { return held.reached; }));
  }
  ASSERT_EQ(app_->PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_TRUE(WaitForQuit());
  {
    std::lock_guard<std::mutex> hold(held.lock);
    held.go = true;
    held.changed.notify_all();
  }
  // The end of the program: it waits for the export once its windows have gone.
  driver_.reset();
  delete app_;
  app_ = nullptr;
  ASSERT_TRUE(ExchangeRunner::WaitForRunsToEnd(20 * 1000 * 1000));
  SetExportStepHookForTesting(nullptr);
  gHeld = nullptr;

  std::vector<std::string> subjects;
  EXPECT_TRUE(ForEachPacketMessage(
      programs_->Path("Outbound/01f40011.out"),
      [&](const PackedMessage& message) { subjects.emplace_back(message.subject); }));
  EXPECT_EQ(subjects.size(), 1u) << "the packet holds the message it was writing, whole";
  int flagged = 0;
  for (const std::string& id : ids) {
    FidoMessage message;
    ASSERT_EQ(message.LoadHeader(kArea, id.c_str()), B_OK);
    flagged += (message.flags & MSGF_EXPORT) != 0;
  }
  EXPECT_EQ(flagged, 2) << "the rest waits for the next export";
}

TEST_F(PollTest, AnImportOfTenThousandMessagesShowsHowFarItGot) {
  StartReader();
  MessageTap* tap = TapStatusWindow();
  ASSERT_NE(tap, nullptr);
  std::vector<FixtureMessage> messages;
  for (int i = 0; i < 10000; ++i) {
    messages.push_back(EchoFromNode(kArea, "2:500/1 " + std::to_string(20000000 + i),
                                    "Message " + std::to_string(i) + "\r"));
  }
  std::ofstream(programs_->Path("Inbound/0001.pkt"), std::ios::binary) << PacketToPoint(messages);
  // However fast this machine is, the import is not over within the quiet time.
  ProgressReporter::SetQuietTimeForTesting(std::chrono::milliseconds(0));
  Command(MSG_IMPORT);
  ASSERT_TRUE(WaitForExchangeEnd(120000));
  const std::vector<std::string> shown = Shown(tap, EXCHANGE_IMPORT);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), "Importing…");
  EXPECT_EQ(shown[1], "Importing: 1 of 10,000 messages (0001.pkt)");
  for (size_t i = 1; i + 1 < shown.size(); ++i) {
    EXPECT_EQ(shown[i].rfind("Importing: ", 0), 0u) << shown[i];
    EXPECT_NE(shown[i].find(" of 10,000 messages (0001.pkt)"), std::string::npos) << shown[i];
  }
  EXPECT_EQ(shown.back(), "Imported 10,000 messages, 0 duplicates deleted, 0 bad files.");
  EXPECT_STREQ(StatusWindow()->Headline(), "Import: done");
  EXPECT_TRUE(driver_->Alerts().empty()) << "the summary is in the window, not an alert";
}

}  // namespace
