#pragma once
// Exporter: one run on a thread of its own ("Mobek exporter") that writes every message flagged
// for export into the outbound packet of its area's destination, lists packets and locally
// attached files in the flow files, and clears the flags. The run ends with the alert
// "Exported %d messages." (with a line for each kind of message left behind), then the
// exporter quits and deletes itself.
//
// Nothing is lost on the way: the messages found are grouped by destination, and each
// destination's packet is written, finished and synced (with its flow file) before the flags
// of the messages it holds are cleared, in one batch. A packet left by an earlier export is
// appended to only behind its last whole message. A message whose packed form could not be
// written whole is cut off the packet again and keeps its flag; so do the messages of an area
// without an export address, those of a destination another program holds busy, those whose
// file cannot be read whole, and those left when the run is asked to stop. One export runs at
// a time per outbound directory.
//
// The road of one run: RunExport takes the outbound lock, FindFlagged brings the index up to
// date and queries it, GroupByDestination sorts the messages by the packet they go into, and
// ExportDestination writes each packet (Prepare loads and packs the messages on a few threads,
// OutboundSession appends them) and then clears the flags of what it holds.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Alerter.h"
#include "app/EntryRef.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "packets/CharSet.h"
#include "packets/ExchangeProgress.h"
#include "packets/OutboundLayout.h"
#include "packets/OutboundPacket.h"
#include "store/AreaDefaults.h"
#include "store/FidoAddr.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

// What one run did, for the alert and for the command line's exit status.
struct ExportOutcome {
  status_t error = B_OK;  // the run could not go ahead at all (nothing was changed)
  int32 found = 0;        // messages the query found
  int32 exported = 0;     // written, on disk, and their flags cleared
  int32 failed = 0;       // could not be loaded or written; they keep their flag
  int32 busy = 0;         // their destination was held by another program this run
  int32 stopped = 0;      // left because the run was asked to stop; they keep their flag
  // Areas whose messages stayed because the area (and the defaults) name no export address,
  // with the number of messages of each, in the order first met.
  std::vector<std::pair<std::string, int32>> withoutAddress;
  // Messages (area/name) whose file could not be read whole, with the reason; they are among
  // the failed and keep their flag.
  std::vector<std::pair<std::string, status_t>> unreadable;
  // Damaged packets found in the outbound and set aside under these paths.
  std::vector<std::string> setAside;

  int32 NotExported() const;
  // True when every message found has left and nothing needs the user.
  bool Succeeded() const;
};

class Exporter : public BLooper {
 public:
  static constexpr uint32 kGo = 'GO';

  // Starts the thread and posts 'GO'. `settings` is copied. `whenDone`, when given, is called
  // on the exporter's thread as the last thing it does, after the packet is finished.
  explicit Exporter(const BMessage& settings, std::function<void()> whenDone = nullptr);
  // The same, and `whenDone` hears what the run did. Once `*stop` (when given; it must outlive
  // the exporter) turns true, the message being written is finished, the packet is closed
  // whole, the flags of what it holds are cleared and the rest is left for the next export.
  // The run's progress goes to `reports` (ExchangeProgress.h).
  Exporter(const BMessage& settings, std::function<void(const ExportOutcome&)> whenDone,
           const std::atomic<bool>* stop = nullptr, const ExchangeReports& reports = {});
  ~Exporter() override;

  void MessageReceived(BMessage* message) override;

 private:
  struct Destination {
    FidoAddr address;
    FidoAddr origin;  // the point's address in the area of the first message
    std::vector<entry_ref> refs;
  };

  // What clearing a message's flag needs of it, once its packet is on disk.
  struct Written {
    std::string area;
    std::string msgId;
  };
  // One message loaded and packed, ready to be appended.
  struct Prepared {
    status_t status = B_ERROR;
    bool stillFlagged = true;  // false: its flag went while the run found it
    std::string bytes;
    std::string attach;  // the local file the flow file is to send, if any
    std::string to, subject;
    Written written;
  };

  void RunExport();
  status_t FindFlagged(std::vector<entry_ref>* refs);
  bool StopAsked() const { return stop_ != nullptr && stop_->load(); }
  std::vector<Destination> GroupByDestination(const std::vector<entry_ref>& refs);
  void ExportDestination(const Destination& destination);
  // Thread-safe: called by several workers at once.
  void Prepare(const entry_ref& ref, Prepared* prepared);
  static status_t ClearExportFlag(const Written& sent);
  std::string SummaryText() const;
  // Tells the end of a run: in the final report when summaries go there, and in an alert when
  // they do not or `failed`.
  void Tell(const std::string& text, bool failed, alert_kind kind = B_INFO_ALERT);

  // The settings of an area (with the defaults filled in) and the sets texts go out in, read
  // once per run: a run exports many messages of few areas.
  const FidoArea& AreaFor(const std::string& name);
  const CharSet& SetFor(const std::string& name);

  BMessage settings_;
  OutboundLayout layout_;
  AreaDefaults defaults_;
  std::string origin_;
  std::function<void(const ExportOutcome&)> whenDone_;
  const std::atomic<bool>* stop_;
  ExportOutcome outcome_;
  ProgressReporter progress_;
  int32 appended_ = 0;    // messages handled so far in the run, for the progress
  std::mutex cacheLock_;  // guards areas_ and sets_
  std::map<std::string, FidoArea> areas_;
  std::map<std::string, std::unique_ptr<CharSet>> sets_;
};
