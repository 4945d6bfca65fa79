#include "packets/ExchangeProgress.h"

#include <atomic>

const char* const PROGRESS_RUN = "run";
const char* const PROGRESS_DONE = "done";
const char* const PROGRESS_TOTAL = "total";
const char* const PROGRESS_PACKET = "packet";
const char* const PROGRESS_FINAL = "final";
const char* const PROGRESS_SUMMARY = "summary";
const char* const PROGRESS_FAILED = "failed";

namespace {

std::atomic<int64> gQuietTimeMs{-1};

}  // namespace

void ProgressReporter::SetQuietTimeForTesting(std::chrono::milliseconds quiet) {
  gQuietTimeMs = quiet.count();
}

ProgressReporter::ProgressReporter(ExchangeRun run, const ExchangeReports& reports, Clock clock)
    : run_(run),
      reports_(reports),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)),
      quiet_(gQuietTimeMs >= 0 ? std::chrono::milliseconds(gQuietTimeMs.load()) : kQuietTime),
      begun_(clock_()) {}

void ProgressReporter::Begin() {
  begun_ = clock_();
  sentOne_ = false;
  done_ = 0;
  total_ = -1;
  packet_.clear();
}

BMessage ProgressReporter::Report(bool final) const {
  BMessage report(MSG_EXCHANGE_PROGRESS);
  report.AddInt32(PROGRESS_RUN, static_cast<int32>(run_));
  report.AddInt32(PROGRESS_DONE, done_);
  report.AddInt32(PROGRESS_TOTAL, total_);
  report.AddString(PROGRESS_PACKET, packet_);
  report.AddBool(PROGRESS_FINAL, final);
  return report;
}

void ProgressReporter::Update(int32 done, int32 total, const std::string& packet) {
  done_ = done;
  total_ = total;
  if (packet != packet_) packet_ = packet;
  if (!reports_.to.IsValid()) return;
  const auto now = clock_();
  if (now - begun_ < quiet_) return;
  if (sentOne_ && now - lastSent_ < kEvery) return;
  sentOne_ = true;
  lastSent_ = now;
  // A receiver whose queue is full misses this report, not a later one: each says all.
  const BMessage report = Report(false);
  reports_.to.SendMessage(&report);
}

void ProgressReporter::Finish(const std::string& summary, bool failed) {
  if (!reports_.to.IsValid()) return;
  BMessage report = Report(true);
  if (reports_.summaryInReport) report.AddString(PROGRESS_SUMMARY, summary);
  report.AddBool(PROGRESS_FAILED, failed);
  reports_.to.SendMessage(&report);
}

std::string GroupedNumber(int64 value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return value < 0 ? "-" + digits : digits;
}

std::string ProgressText(const BMessage& report) {
  const bool import = report.GetInt32(PROGRESS_RUN, 0) == static_cast<int32>(ExchangeRun::kImport);
  if (report.GetBool(PROGRESS_FINAL, false)) {
    const char* summary = report.GetString(PROGRESS_SUMMARY, "");
    if (summary[0] != '\0') return summary;
    return import ? "Import done." : "Export done.";
  }
  const int32 done = report.GetInt32(PROGRESS_DONE, 0);
  const int32 total = report.GetInt32(PROGRESS_TOTAL, -1);
  std::string text = import ? "Importing: " : "Exporting: ";
  text += GroupedNumber(done);
  if (total >= 0) text += " of " + GroupedNumber(total);
  text += " messages";
  const char* packet = report.GetString(PROGRESS_PACKET, "");
  if (packet[0] != '\0') text += std::string(" (") + packet + ")";
  return text;
}
