// Progress of imports and exports, told by message: a reporter keeps quiet for the first half
// second and then speaks at most ten times a second; the importer and the exporter report how
// far they got (messages done of how many, the packet) and end with a final report; when the
// summary travels in that report, the alert is shown only for a run that failed.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "app/Looper.h"
#include "packets/ExchangeProgress.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "packets/ImporterLock.h"
#include "store/Settings.h"

namespace {

using std::chrono::milliseconds;
using Time = std::chrono::steady_clock::time_point;

// A looper of its own that keeps every report it is sent.
class Reports : public BLooper {
 public:
  Reports() : BLooper("progress reports") { Run(); }

  void MessageReceived(BMessage* message) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (message->what == kSync) {
      ++syncs_;
    } else {
      received_.push_back(*message);
    }
    changed_.notify_all();
  }
  int32 Finals() {
    std::lock_guard<std::mutex> hold(lock_);
    int32 finals = 0;
    for (const BMessage& report : received_) finals += report.GetBool(PROGRESS_FINAL, false);
    return finals;
  }
  // Waits until more than `before` final reports have come (or a time-out).
  bool WaitForFinal(int32 before = 0) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [&] {
      int32 finals = 0;
      for (const BMessage& report : received_) finals += report.GetBool(PROGRESS_FINAL, false);
      return finals > before;
    });
  }
  std::vector<BMessage> Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const BMessage& report : Received()) texts.push_back(ProgressText(report));
    return texts;
  }
  // Waits until every report posted so far has been taken: the queue keeps its order.
  bool Drain() {
    int32 before;
    {
      std::lock_guard<std::mutex> hold(lock_);
      before = syncs_;
    }
    PostMessage(kSync);
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return syncs_ > before; });
  }

 private:
  static constexpr uint32 kSync = 'sync';
  int32 syncs_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<BMessage> received_;
};

class ProgressTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    reports_ = new Reports();
  }
  void TearDown() override {
    reports_->Lock();
    reports_->Quit();
    ProgressReporter::SetQuietTimeForTesting(milliseconds(-1));
    ExportTest::TearDown();
  }
  ExchangeReports To(bool summaryInReport) const {
    ExchangeReports reports;
    reports.to = BMessenger(nullptr, reports_);
    reports.summaryInReport = summaryInReport;
    return reports;
  }
  void Export(bool summaryInReport) {
    const int32 finals = reports_->Finals();
    DoneSignal done;
    testing::internal::CaptureStdout();
    new Exporter(
        settings_, [&done](const ExportOutcome&) { done.Signal(); }, nullptr, To(summaryInReport));
    ASSERT_TRUE(done.Wait());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reports_->WaitForFinal(finals));
  }
  void Import(bool summaryInReport, ImportOutcome* outcome = nullptr) {
    const int32 finals = reports_->Finals();
    ImportOutcome ignored;
    DoneSignal done;
    new Importer(
        settings_, outcome != nullptr ? outcome : &ignored, [&done] { done.Signal(); },
        To(summaryInReport));
    ASSERT_TRUE(done.Wait());
    ASSERT_TRUE(reports_->WaitForFinal(finals));
  }

  Reports* reports_ = nullptr;
};

TEST(ProgressReporter, KeepsQuietForHalfASecondThenSpeaksTenTimesASecondAtMost) {
  Reports* reports = new Reports();
  Time now{};
  ExchangeReports to;
  to.to = BMessenger(nullptr, reports);
  to.summaryInReport = true;
  ProgressReporter reporter(ExchangeRun::kImport, to, [&now] { return now; });
  reporter.Begin();
  const struct {
    int ms;
    int32 done;
    bool posted;
  } steps[] = {{0, 1, false},   {499, 2, false}, {500, 3, true},  {550, 4, false},
               {599, 5, false}, {600, 6, true},  {1000, 7, true}, {1001, 8, false}};
  size_t expected = 0;
  for (const auto& step : steps) {
    now = Time(milliseconds(step.ms));
    reporter.Update(step.done, 100, "0001.pkt");
    ASSERT_TRUE(reports->Drain());
    if (step.posted) ++expected;
    EXPECT_EQ(reports->Received().size(), expected) << step.ms << " ms";
  }
  reporter.Finish("Imported 8 messages.", false);
  ASSERT_TRUE(reports->WaitForFinal());
  const std::vector<std::string> texts = reports->Texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"Importing: 3 of 100 messages (0001.pkt)",
                                             "Importing: 6 of 100 messages (0001.pkt)",
                                             "Importing: 7 of 100 messages (0001.pkt)",
                                             "Imported 8 messages."}));
  EXPECT_FALSE(reports->Received().back().GetBool(PROGRESS_FAILED, true));
  // The summary goes only where the run is set up to give it in its reports.
  to.summaryInReport = false;
  ProgressReporter alerting(ExchangeRun::kExport, to);
  EXPECT_FALSE(alerting.SummaryInReport());
  EXPECT_TRUE(alerting.ShowsAlert(false));
  EXPECT_TRUE(reporter.SummaryInReport());
  EXPECT_FALSE(reporter.ShowsAlert(false));
  EXPECT_TRUE(reporter.ShowsAlert(true));
  reports->Lock();
  reports->Quit();
}

TEST(ProgressText, SaysHowFarARunGotAndItsEnd) {
  auto report = [](ExchangeRun run, int32 done, int32 total, const char* packet) {
    BMessage message(MSG_EXCHANGE_PROGRESS);
    message.AddInt32(PROGRESS_RUN, static_cast<int32>(run));
    message.AddInt32(PROGRESS_DONE, done);
    message.AddInt32(PROGRESS_TOTAL, total);
    message.AddString(PROGRESS_PACKET, packet);
    return message;
  };
  EXPECT_EQ(ProgressText(report(ExchangeRun::kImport, 1200, 10000, "0001.pkt")),
            "Importing: 1,200 of 10,000 messages (0001.pkt)");
  EXPECT_EQ(ProgressText(report(ExchangeRun::kImport, 7, -1, "00FA1234.MO0")),
            "Importing: 7 messages (00FA1234.MO0)");
  EXPECT_EQ(ProgressText(report(ExchangeRun::kExport, 1000000, 1234567, "")),
            "Exporting: 1,000,000 of 1,234,567 messages");
  BMessage final = report(ExchangeRun::kExport, 3, 3, "01f40011.out");
  final.AddBool(PROGRESS_FINAL, true);
  EXPECT_EQ(ProgressText(final), "Export done.");
  final.AddString(PROGRESS_SUMMARY, "Exported 3 messages.");
  EXPECT_EQ(ProgressText(final), "Exported 3 messages.");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(-12345), "-12,345");
}

TEST_F(ProgressTest, AnImportTellsHowFarItGotAndItsSummaryWithoutAnAlert) {
  ProgressReporter::SetQuietTimeForTesting(milliseconds(0));
  std::vector<FixtureMessage> messages;
  for (int i = 0; i < 2000; ++i) {
    messages.push_back(EchoFromNode("BIG", "2:500/1 " + std::to_string(10000000 + i),
                                    "Text " + std::to_string(i)));
  }
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), PacketToPoint(messages)));
  testing::internal::CaptureStdout();
  Import(true);
  testing::internal::GetCapturedStdout();
  const std::vector<BMessage> received = reports_->Received();
  ASSERT_GE(received.size(), 2u);
  // The first message already counts, since nothing was quiet; every report knows the total.
  EXPECT_EQ(ProgressText(received[0]), "Importing: 1 of 2,000 messages (0001.pkt)");
  int32 last = 0;
  for (size_t i = 0; i + 1 < received.size(); ++i) {
    EXPECT_EQ(received[i].GetInt32(PROGRESS_TOTAL, 0), 2000);
    EXPECT_GT(received[i].GetInt32(PROGRESS_DONE, 0), last);
    last = received[i].GetInt32(PROGRESS_DONE, 0);
  }
  EXPECT_EQ(ProgressText(received.back()), ImportSummary(2000, 0, 0));
  EXPECT_TRUE(alerter_.Texts().empty());
}

TEST_F(ProgressTest, AFailedImportIsAnAlertToo) {
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), std::string(100, 'x')));
  testing::internal::CaptureStdout();
  Import(true);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{ImportSummary(0, 0, 1)});
  EXPECT_TRUE(reports_->Received().back().GetBool(PROGRESS_FAILED, false));
  EXPECT_EQ(ProgressText(reports_->Received().back()), ImportSummary(0, 0, 1));
}

TEST_F(ProgressTest, AnImportThatFindsAnotherRunningSaysSoOnceWithoutAnAlert) {
  ImporterLock running;
  ASSERT_EQ(running.Acquire(inbound_), B_OK);
  ImportOutcome outcome;
  testing::internal::CaptureStdout();
  Import(true, &outcome);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.busy);
  EXPECT_NE(output.find(Importer::kBusyText), std::string::npos) << output;
  EXPECT_TRUE(alerter_.Texts().empty());
  EXPECT_EQ(ProgressText(reports_->Received().back()), Importer::kBusyText);
}

TEST_F(ProgressTest, AnExportTellsHowFarItGotAndItsSummary) {
  ProgressReporter::SetQuietTimeForTesting(milliseconds(0));
  MakeArea("ECHO", Addr("2:500/17.3"), Addr("2:500/17.0"));
  for (int i = 0; i < 3; ++i) {
    Outgoing o;
    o.subject = "Nr " + std::to_string(i);
    Add(o);
  }
  Export(true);
  const std::vector<std::string> texts = reports_->Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.front(), "Exporting: 1 of 3 messages (2.500.17.0.PKT)");
  EXPECT_EQ(texts.back(), "Exported 3 messages.");
  EXPECT_TRUE(alerter_.Texts().empty());

  // Without summaries in the reports the alert tells it, and the final report carries none.
  ExportTest::Add(Outgoing());
  Export(false);
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 1 messages."});
  EXPECT_EQ(reports_->Texts().back(), "Export done.");
}

}  // namespace
