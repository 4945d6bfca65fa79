#pragma once
// Importer: one run over the inbound directory on a thread of its own ("Mobek importer").
// Bundles (day-of-week archives) are unpacked with lha and the walk starts again, so the packets
// they held are found; every packet (".pkt" or ".PKT") is imported and deleted, or renamed with
// ".BAD" when it fails. The run ends with an alert that counts imported messages, duplicates and
// bad files, then the importer quits and deletes itself.
//
// One import at a time per inbound directory, across processes (ImporterLock): a run that finds
// another one going leaves a request that the running one honours by walking the directory once
// more before it ends. A failure that is the disk's (full, or failing to write) keeps the
// packet or bundle in the inbound for the next run; a full disk ends this one.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "app/Message.h"
#include "packets/ExchangeProgress.h"
#include "packets/ImporterLock.h"
#include "packets/PacketImport.h"

class BFile;
class SaverPool;

// What one run did, for a caller without a display (the command-line program).
struct ImportOutcome {
  int32 imported = 0;
  int32 duplicates = 0;
  int32 badFiles = 0;
  // The inbound directory was missing, not a full path, or could not be opened.
  bool noDirectory = false;
  // Another import of the same inbound directory was running: it walks the directory again
  // for this one, which did nothing itself.
  bool busy = false;
  // Packets and bundles left in the inbound because the disk was full or failed to write.
  int32 keptForNextRun = 0;
};

class Importer : public BLooper {
 public:
  static constexpr uint32 kGo = 'GO';
  // Bundles unpacked in one run at most: an archive that unpacks into another bundle, again and
  // again, must not keep the run going for ever. Bundles beyond it wait for the next run.
  static constexpr int32 kMaxUnpacksPerRun = 1000;

  // Builds the mailing-list table from the areas of MailDir, starts the thread and posts 'GO'.
  // `settings` is copied. `whenDone`, when given, is called on the importer's thread as the
  // last thing the importer does before it is gone.
  explicit Importer(const BMessage& settings, std::function<void()> whenDone = nullptr);
  // The same, and `outcome` (owned by the caller, kept alive until `whenDone` has been called)
  // is filled in before `whenDone` is called. The run's progress goes to `reports`
  // (ExchangeProgress.h).
  Importer(const BMessage& settings, ImportOutcome* outcome, std::function<void()> whenDone,
           const ExchangeReports& reports = {});
  ~Importer() override;

  // The alert texts of a run that could not start.
  static constexpr const char* kNoDirectoryText = "No import directory";
  static constexpr const char* kBusyText =
      "Another import of this inbound directory is running.\nIt imports what has arrived since "
      "it started too.";

  void MessageReceived(BMessage* message) override;

  // Imports one open packet: B_OK, B_NO_MEMORY, B_FILE_ERROR or B_BAD_VALUE. Its messages
  // are stored by the importer's savers, and all of them are on disk when it returns.
  status_t Import(BFile* file);

 private:
  void RunImport();
  // The alert that ends a run: the counters, and what stays for the disk's sake.
  void ShowSummary();
  // Tells the end of a run: in the final report when summaries go there, and in an alert when
  // they do not or `failed`.
  void Tell(const char* text, bool failed);
  // One walk over the names in the inbound directory, again after every bundle unpacked.
  void WalkInbound(const std::string& inbound);
  // For a failure that is the disk's (full, or failing to write): the trace and the count, and
  // for a full disk the end of the run. False for any other status.
  bool KeptForTheDisk(const std::string& name, status_t status, const char* detail);
  static const char* DiskFailureText(status_t status);
  // Handles one inbound entry; true when the walk must start again.
  bool HandleEntry(const std::string& inbound, const std::string& name);
  void ImportPacketFile(const std::string& inbound, const std::string& name);
  bool UnpackBundleFile(const std::string& inbound, const std::string& name);
  void RenameBad(const std::string& path);
  // The inbound directory of the settings, when it is a full path; otherwise the alert that
  // says why, and false.
  bool InboundDirectory(std::string* inbound);
  // The savers of this run, started with the first packet.
  SaverPool* Savers();

  BMessage settings_;
  std::vector<MailingList> mailingLists_;
  std::string defaultSet_;  // the settings' set for areas without one
  ImportCounts counts_;
  int32 badFiles_ = 0;
  int32 unpacks_ = 0;
  int32 kept_ = 0;                   // files left for the disk's sake
  status_t diskFailure_ = B_OK;      // the disk's last failure in this run
  bool diskFull_ = false;            // no room left: the run ends
  std::set<std::string> keptNames_;  // files kept for the disk's sake in this run
  std::function<void()> whenDone_;
  ImportOutcome* outcome_ = nullptr;
  std::string lastFailure_;  // why the last packet was kept, naming its message
  ProgressReporter progress_;
  int32 messagesBefore_ = 0;  // messages of the packets before the one being read
  int32 messagesSeen_ = 0;
  std::string currentPacket_;
  // Internal threads of the importer: they end with the run, before the summary is shown.
  std::unique_ptr<SaverPool> savers_;
};
