#include "packets/Exporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "app/Alerter.h"
#include "app/Errors.h"
#include "packets/ExportMessage.h"
#include "packets/ExportQuery.h"
#include "packets/ExportSteps.h"
#include "packets/OutboundLock.h"
#include "packets/OutboundSession.h"
#include "packets/Workers.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/IndexBatch.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/LocalAttach.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

constexpr const char* kTitle = "Mobek";
constexpr int32 kPriority = 10;
constexpr int32 kQueueCapacity = 100;
// Messages made ready at a time: enough to keep the workers busy, few enough to hold in memory.
constexpr size_t kWindow = 512;

std::string SettingOf(const BMessage& settings, const char* key) {
  std::string value;
  if (settings.FindString(key, &value) != B_OK) value.clear();
  return value;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Format(const char* format, int32 count, const std::string& text = "") {
  char line[512];
  std::snprintf(line, sizeof line, format, static_cast<int>(count), text.c_str());
  return line;
}

// What is said of a message whose file cannot be read, in traces and the alert.
std::string UnreadableText(const std::string& name, status_t error) {
  const char* why = error == B_BAD_DATA ? "its attributes are damaged" : strerror_status(error);
  return "\"" + name + "\" cannot be read (" + why + "); it keeps its flag.";
}

// Names in the alert at most; the traces name them all.
constexpr size_t kNamedInAlert = 10;

}  // namespace

int32 ExportOutcome::NotExported() const {
  int32 count = failed + busy + stopped;
  for (const auto& area : withoutAddress) count += area.second;
  return count;
}

bool ExportOutcome::Succeeded() const {
  return error == B_OK && NotExported() == 0 && setAside.empty();
}

Exporter::Exporter(const BMessage& settings, std::function<void()> whenDone)
    : Exporter(settings, whenDone ? std::function<void(const ExportOutcome&)>(
                                        [whenDone](const ExportOutcome&) { whenDone(); })
                                  : std::function<void(const ExportOutcome&)>()) {}

Exporter::Exporter(const BMessage& settings, std::function<void(const ExportOutcome&)> whenDone,
                   const std::atomic<bool>* stop, const ExchangeReports& reports)
    : BLooper("Mobek exporter", kPriority, kQueueCapacity),
      settings_(settings),
      layout_(OutboundLayout::FromSettings(settings)),
      defaults_(ReadAreaDefaults(settings)),
      origin_(SettingOf(settings, ORIGIN)),
      whenDone_(std::move(whenDone)),
      stop_(stop),
      progress_(ExchangeRun::kExport, reports) {
  Run();
  PostMessage(kGo);
}

Exporter::~Exporter() {
  if (whenDone_) whenDone_(outcome_);
}

void Exporter::MessageReceived(BMessage* message) {
  if (message->what != kGo) return;
  RunExport();
  Quit();
}

void Exporter::Tell(const std::string& text, bool failed, alert_kind kind) {
  progress_.Finish(text, failed);
  if (progress_.ShowsAlert(failed))
    CurrentAlerter()->Go(kTitle, text.c_str(), "OK", nullptr, nullptr, kind);
}

void Exporter::RunExport() {
  outcome_ = ExportOutcome();
  appended_ = 0;
  progress_.Begin();
  const std::string outbound = layout_.Directory();
  BDirectory dir;
  if (outbound.empty() || outbound[0] != '/' || dir.SetTo(outbound.c_str()) != B_OK) {
    outcome_.error = B_ENTRY_NOT_FOUND;
    Tell("No outbound directory.", true);
    return;
  }
  ExportLock lock;
  status_t status = lock.Take(outbound);
  if (status != B_OK) {
    outcome_.error = status;
    // Another export at work sends the same mail: nothing the user has to act on.
    Tell(status == B_BUSY ? "Another export is writing to this outbound directory.\n"
                            "Nothing was exported; try again when it is done."
                          : "The outbound directory cannot be locked for the export.\n"
                            "Nothing was exported.",
         status != B_BUSY, B_WARNING_ALERT);
    return;
  }
  std::vector<entry_ref> refs;
  status = FindFlagged(&refs);
  if (status == B_CANCELED) {
    // Asked to stop while the index was being built: nothing was touched.
    outcome_.error = status;
    Tell(
        "The export was stopped before the messages waiting were looked up.\n"
        "Nothing was exported.",
        false);
    return;
  }
  if (status != B_OK) {
    outcome_.error = status;
    char text[512];
    std::snprintf(text, sizeof text,
                  "The messages waiting for export cannot be looked up (%s).\n"
                  "Nothing was exported. To make the index again, choose \"Rebuild index\" in "
                  "the File menu of the setup tool (SetupMobek), or run \"mobek-exchange "
                  "reindex\".",
                  strerror_status(status));
    Tell(text, true, B_STOP_ALERT);
    return;
  }
  NoteExportStep(ExportStep::kQueried);
  // Files the index names but that cannot be read now keep their rows and their flags.
  outcome_.found = static_cast<int32>(refs.size() + outcome_.unreadable.size());
  outcome_.failed += static_cast<int32>(outcome_.unreadable.size());
  for (const auto& [name, error] : outcome_.unreadable)
    std::printf("Error reading %s\n", UnreadableText(name, error).c_str());
  for (const Destination& destination : GroupByDestination(refs)) {
    if (StopAsked()) {
      outcome_.stopped += static_cast<int32>(destination.refs.size());
      continue;
    }
    ExportDestination(destination);
  }
  if (outcome_.stopped > 0) {
    std::printf("Export stopped: %d messages wait for the next export.\n",
                static_cast<int>(outcome_.stopped));
  }
  std::fflush(stdout);
  // A run that was stopped left its messages for the next export, which is no failure either.
  Tell(SummaryText(), outcome_.NotExported() > outcome_.stopped || !outcome_.setAside.empty());
}

status_t Exporter::FindFlagged(std::vector<entry_ref>* refs) {
  if (MailDir == nullptr || MailDir->InitCheck() != B_OK) return B_NO_INIT;
  // Without its index the query would find nothing while messages wait; a missing or damaged
  // index holds nothing the files cannot give again, so it is built from them first.
  BVolume volume(MailDir);
  // A walk of a large store takes seconds: a stop asked for meanwhile ends it.
  const IndexProgress stopped = [this](int64) { return !StopAsked(); };
  status_t status = fs_stat_index(volume, FLAGEXPORT);
  if (status != B_OK) {
    status = fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0, stopped);
  } else {
    // An index made for another folder (this one restored from a backup) or one that missed
    // changes answers for files that are not there: it is made again from these files.
    IndexState found = IndexState::kCurrent;
    status = fs_refresh_index(volume, &found, stopped);
    if (found == IndexState::kMoved || found == IndexState::kStale) {
      std::printf("The export index of %s %s: ", MailDir->Path(),
                  found == IndexState::kMoved
                      ? "was made for another folder (restored from a backup?)"
                      : "may miss changes");
      if (status == B_OK) {
        std::printf("it was built again from the files.\n");
      } else {
        std::printf("building it again failed (%s).\n", strerror_status(status));
      }
      std::fflush(stdout);
    }
  }
  if (status != B_OK) return status;
  status = QueryFlagged(MailDir, refs, &outcome_.unreadable);
  if (status == B_BAD_DATA) {
    status = fs_create_index(BVolume(MailDir), FLAGEXPORT, B_STRING_TYPE, 0);
    if (status == B_OK) status = QueryFlagged(MailDir, refs, &outcome_.unreadable);
  }
  return status;
}

std::vector<Exporter::Destination> Exporter::GroupByDestination(
    const std::vector<entry_ref>& refs) {
  // One packet per destination, written and synced once, however the query orders its results.
  std::vector<Destination> destinations;
  for (const entry_ref& ref : refs) {
    const std::string areaName = LastComponent(ref.directoryPath);
    const FidoArea& area = AreaFor(areaName);
    if (area.exportAddr.IsEmpty()) {
      auto it = outcome_.withoutAddress.begin();
      while (it != outcome_.withoutAddress.end() && it->first != areaName) ++it;
      if (it == outcome_.withoutAddress.end()) {
        outcome_.withoutAddress.emplace_back(areaName, 1);
      } else {
        it->second++;
      }
      continue;
    }
    Destination* target = nullptr;
    for (Destination& candidate : destinations) {
      if (candidate.address == area.exportAddr) target = &candidate;
    }
    if (target == nullptr) {
      destinations.push_back({area.exportAddr, area.yourAddr, {}});
      target = &destinations.back();
    }
    target->refs.push_back(ref);
  }
  return destinations;
}

void Exporter::ExportDestination(const Destination& destination) {
  const int32 count = static_cast<int32>(destination.refs.size());
  const OutboundFiles files = layout_.FilesFor(destination.address, destination.origin.zone);
  OutboundSession session(files, SettingOf(settings_, PASSWORD));
  const time_t opened = std::time(nullptr);
  struct tm openedLocal;
  localtime_r(&opened, &openedLocal);
  status_t status = session.Open(destination.origin, destination.address, openedLocal);
  if (!session.SetAsidePath().empty()) outcome_.setAside.push_back(session.SetAsidePath());
  if (status == B_BUSY) {
    std::printf("Destination %s is busy: its messages wait for the next export.\n",
                destination.address.ToText().c_str());
    std::fflush(stdout);
    outcome_.busy += count;
    return;
  }
  if (status != B_OK) {
    outcome_.failed += count;
    return;
  }

  // Messages are loaded and packed by a few threads a window at a time, and appended in the
  // order of the query; the disk's waits overlap instead of adding up. A stop finishes the
  // message being appended and leaves the rest.
  std::vector<Written> written;
  const size_t workers = FileWorkerCount();
  size_t handled = 0;
  for (size_t start = 0; start < destination.refs.size() && !StopAsked(); start += kWindow) {
    const size_t size = std::min(kWindow, destination.refs.size() - start);
    std::vector<Prepared> prepared(size);
    RunWorkers(size, workers, [&](const std::function<bool(size_t*)>& next) {
      for (size_t i; next(&i);) Prepare(destination.refs[start + i], &prepared[i]);
    });
    for (size_t i = 0; i < size && !StopAsked(); i++, handled++) {
      progress_.Update(++appended_, outcome_.found, files.packetName);
      Prepared& message = prepared[i];
      // Deleted or taken off the export since the query found it: nothing waits.
      if (message.status == B_ENTRY_NOT_FOUND || !message.stillFlagged) continue;
      if (message.status != B_OK) {
        const std::string name = MessageName(destination.refs[start + i].Path());
        std::printf("Error reading %s\n", UnreadableText(name, message.status).c_str());
        outcome_.unreadable.emplace_back(name, message.status);
        outcome_.failed++;
        continue;
      }
      std::printf(
          "Export msg to '%s' about '%s'\n", message.to.c_str(),
          IsRobotAddressee(message.to.c_str()) ? "(password hidden)" : message.subject.c_str());
      // Appended by an export that was killed before it could clear the flag: not again.
      const status_t status = session.Holds(message.bytes)
                                  ? session.Keep(message.attach)
                                  : session.Add(message.bytes, message.attach);
      if (status != B_OK) {
        outcome_.failed++;
        continue;
      }
      written.push_back(std::move(message.written));
    }
    std::fflush(stdout);
  }
  outcome_.stopped += static_cast<int32>(destination.refs.size() - handled);

  if (session.Finish() != B_OK) {
    outcome_.failed += static_cast<int32>(written.size());
    return;
  }
  // The packet is on disk: now its messages may lose their flags, each thread's index updates
  // in one batch.
  outcome_.exported += static_cast<int32>(written.size());
  std::mutex traceLock;
  std::atomic<int32> cleared{0};
  RunWorkers(written.size(), workers, [&](const std::function<bool(size_t*)>& next) {
    AttrIndexBatch batch;
    for (size_t i; next(&i);) {
      const status_t status = ClearExportFlag(written[i]);
      if (status != B_OK) {
        std::lock_guard<std::mutex> hold(traceLock);
        std::printf("Error clearing the export flag of '%s' in %s: %s\n", written[i].msgId.c_str(),
                    written[i].area.c_str(), strerror_status(status));
      }
      NoteExportStep(ExportStep::kFlagCleared, ++cleared);
    }
    const status_t committed = batch.Commit();
    if (committed != B_OK) {
      std::lock_guard<std::mutex> hold(traceLock);
      std::printf("Error updating the export index: %s\n", strerror_status(committed));
    }
  });
  std::fflush(stdout);
}

void Exporter::Prepare(const entry_ref& ref, Prepared* prepared) {
  FidoMessage message;
  // A damaged record would send empty fields: such a message stays for a person to look at.
  prepared->status = message.LoadWhole(ref);
  if (prepared->status != B_OK) return;
  prepared->stillFlagged = (message.flags & MSGF_EXPORT) != 0;
  if (!prepared->stillFlagged) return;
  const FidoArea& area = AreaFor(message.area);
  // A message that came in another set than its area's goes back out in that set.
  const std::string setName = message.charSet[0] != '\0' ? message.charSet : area.charSet;
  const CharSet& set = SetFor(setName);
  const time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // Only a file the user picked on this system is ever sent; the subject may have come from
  // anywhere and is never taken for a path.
  if ((message.flags & MSGF_ATTACH) && ReadLocalAttach(ref, &prepared->attach) != B_OK) {
    prepared->attach.clear();
  }
  AppendExportMessage(message, area, set, setName.c_str(), origin_.c_str(), local, &prepared->bytes,
                      prepared->attach);
  prepared->to = message.to;
  prepared->subject = message.subject;
  prepared->written = {message.area, message.msgId};
}

status_t Exporter::ClearExportFlag(const Written& sent) {
  FidoMessage message;
  std::snprintf(message.area, sizeof message.area, "%s", sent.area.c_str());
  std::snprintf(message.msgId, sizeof message.msgId, "%s", sent.msgId.c_str());
  // The flags as the file holds them now: the user may have changed others meanwhile.
  return message.ClearFlags(MSGF_EXPORT);
}

std::string Exporter::SummaryText() const {
  std::string text = Format("Exported %d messages.", outcome_.exported);
  for (const auto& [area, count] : outcome_.withoutAddress) {
    text += Format("\n%d messages not exported: area \"%s\" has no export address.", count, area);
  }
  if (outcome_.busy > 0) {
    text += Format("\n%d messages not exported: another program is busy with their destination.",
                   outcome_.busy);
  }
  if (outcome_.stopped > 0) {
    text += Format("\n%d messages not exported: the export was stopped.", outcome_.stopped);
  }
  if (outcome_.failed > 0) {
    text += Format("\n%d messages could not be exported and wait for the next export.",
                   outcome_.failed);
  }
  for (size_t i = 0; i < outcome_.unreadable.size() && i < kNamedInAlert; i++)
    text += "\n" + UnreadableText(outcome_.unreadable[i].first, outcome_.unreadable[i].second);
  if (outcome_.unreadable.size() > kNamedInAlert) {
    text +=
        Format("\n(and %d more)", static_cast<int32>(outcome_.unreadable.size() - kNamedInAlert));
  }
  for (const std::string& path : outcome_.setAside) {
    text += "\nA damaged packet was set aside as \"" + path + "\": the mail in it has not left.";
  }
  return text;
}

const FidoArea& Exporter::AreaFor(const std::string& name) {
  // Entries of a map stay where they are while others are added, so a reference handed to one
  // thread stays good while another looks up a new area.
  std::lock_guard<std::mutex> hold(cacheLock_);
  auto found = areas_.find(name);
  if (found != areas_.end()) return found->second;
  FidoArea area;
  area.Clear();
  area.Load(name.c_str());
  // The point's defaults stand in where the area has no value of its own.
  ApplyAreaDefaults(defaults_, &area);
  return areas_.emplace(name, area).first->second;
}

const CharSet& Exporter::SetFor(const std::string& name) {
  // Without a set of its own a text goes out in LATIN-1.
  const std::string table = name.empty() ? "LATIN-1" : name;
  std::lock_guard<std::mutex> hold(cacheLock_);
  std::unique_ptr<CharSet>& set = sets_[table];
  if (set == nullptr) {
    set = std::make_unique<CharSet>();
    set->SetTo(table.c_str());
  }
  return *set;
}
