#include "packets/Exporter.h"

#include <cstdio>
#include <ctime>

#include "app/Alerter.h"
#include "app/Errors.h"
#include "packets/ExportMessage.h"
#include "packets/LocalAttach.h"
#include "packets/OutboundLock.h"
#include "packets/OutboundSession.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/IndexBatch.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

constexpr const char* kTitle = "Mobek";
constexpr int32 kPriority = 10;
constexpr int32 kQueueCapacity = 100;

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

// Every message the query finds, in the order of its results.
status_t QueryFlagged(std::vector<entry_ref>* refs) {
  refs->clear();
  BVolume volume(MailDir);
  BQuery query;
  status_t status = query.SetVolume(&volume);
  if (status == B_OK) status = query.SetPredicate("Fido:Export = 'A'");
  if (status == B_OK) status = query.Fetch();
  if (status != B_OK) return status;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) refs->push_back(ref);
  return B_OK;
}

}  // namespace

int32 ExportOutcome::NotExported() const {
  int32 count = failed + busy;
  for (const auto& area : withoutAddress) count += area.second;
  return count;
}

bool ExportOutcome::Succeeded() const {
  return error == B_OK && failed == 0 && withoutAddress.empty();
}

Exporter::Exporter(const BMessage& settings, std::function<void()> whenDone)
    : Exporter(settings, whenDone ? std::function<void(const ExportOutcome&)>(
                                        [whenDone](const ExportOutcome&) { whenDone(); })
                                  : std::function<void(const ExportOutcome&)>()) {}

Exporter::Exporter(const BMessage& settings, std::function<void(const ExportOutcome&)> whenDone)
    : BLooper("Mobek exporter", kPriority, kQueueCapacity),
      settings_(settings),
      layout_(SettingOf(settings, OUTBOUND), OutboundLayout::StyleOf(settings)),
      defaults_(ReadAreaDefaults(settings)),
      origin_(SettingOf(settings, ORIGIN)),
      whenDone_(std::move(whenDone)) {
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

void Exporter::RunExport() {
  outcome_ = ExportOutcome();
  const std::string outbound = layout_.Directory();
  BDirectory dir;
  if (outbound.empty() || outbound[0] != '/' || dir.SetTo(outbound.c_str()) != B_OK) {
    outcome_.error = B_ENTRY_NOT_FOUND;
    CurrentAlerter()->Go(kTitle, "No outbound directory.", "OK");
    return;
  }
  ExportLock lock;
  status_t status = lock.Take(outbound);
  if (status != B_OK) {
    outcome_.error = status;
    CurrentAlerter()->Go(kTitle,
                         status == B_BUSY
                             ? "Another export is writing to this outbound directory.\n"
                               "Nothing was exported; try again when it is done."
                             : "The outbound directory cannot be locked for the export.\n"
                               "Nothing was exported.",
                         "OK", nullptr, nullptr, B_WARNING_ALERT);
    return;
  }
  std::vector<entry_ref> refs;
  status = FindFlagged(&refs);
  if (status != B_OK) {
    outcome_.error = status;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The messages waiting for export cannot be looked up (%s).\n"
                  "Nothing was exported.",
                  strerror_status(status));
    CurrentAlerter()->Go(kTitle, text, "OK", nullptr, nullptr, B_STOP_ALERT);
    return;
  }
  outcome_.found = static_cast<int32>(refs.size());
  for (const Destination& destination : GroupByDestination(refs)) ExportDestination(destination);
  const std::string text = SummaryText();
  CurrentAlerter()->Go(kTitle, text.c_str(), "OK");
}

status_t Exporter::FindFlagged(std::vector<entry_ref>* refs) {
  if (MailDir == nullptr || MailDir->InitCheck() != B_OK) return B_NO_INIT;
  // Without its index the query would find nothing while messages wait; a missing or damaged
  // index holds nothing the files cannot give again, so it is built from them first.
  BVolume volume(MailDir);
  status_t status = fs_stat_index(volume, FLAGEXPORT);
  if (status != B_OK) status = fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0);
  if (status != B_OK) return status;
  status = QueryFlagged(refs);
  if (status == B_BAD_DATA) {
    status = fs_create_index(BVolume(MailDir), FLAGEXPORT, B_STRING_TYPE, 0);
    if (status == B_OK) status = QueryFlagged(refs);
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

  std::vector<FidoMessage> written;
  for (const entry_ref& ref : destination.refs) {
    FidoMessage message;
    if (message.Load(ref) != B_OK) {
      outcome_.failed++;
      continue;
    }
    const FidoArea& area = AreaFor(message.area);
    // A message that came in another set than its area's goes back out in that set.
    const std::string setName = message.charSet[0] != '\0' ? message.charSet : area.charSet;
    const CharSet& set = SetFor(setName);
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::printf("Export msg to '%s' about '%s'\n", message.to, message.subject);
    std::fflush(stdout);

    std::string bytes;
    AppendExportMessage(message, area, set, setName.c_str(), origin_.c_str(), local, &bytes);
    // Only a file the user picked on this system is ever sent; the subject may have come from
    // anywhere and is never taken for a path.
    std::string attach;
    if ((message.flags & MSGF_ATTACH) && ReadLocalAttach(ref, &attach) != B_OK) attach.clear();
    if (session.Add(bytes, attach) != B_OK) {
      outcome_.failed++;
      continue;
    }
    message.SetBody("", 0);  // only the header is needed from here on
    written.push_back(std::move(message));
  }

  if (session.Finish() != B_OK) {
    outcome_.failed += static_cast<int32>(written.size());
    return;
  }
  // The packet is on disk: now its messages may lose their flags, with one index update.
  AttrIndexBatch batch;
  for (FidoMessage& message : written) {
    message.flags &= static_cast<uint16>(~MSGF_EXPORT);
    status = message.UpdateFlags();
    if (status != B_OK) {
      std::printf("Error clearing the export flag of '%s' in %s: %s\n", message.msgId, message.area,
                  strerror_status(status));
    }
    outcome_.exported++;
  }
  status = batch.Commit();
  if (status != B_OK) {
    std::printf("Error updating the export index: %s\n", strerror_status(status));
  }
  std::fflush(stdout);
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
  if (outcome_.failed > 0) {
    text += Format("\n%d messages could not be exported and wait for the next export.",
                   outcome_.failed);
  }
  return text;
}

const FidoArea& Exporter::AreaFor(const std::string& name) {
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
  std::unique_ptr<CharSet>& set = sets_[table];
  if (set == nullptr) {
    set = std::make_unique<CharSet>();
    set->SetTo(table.c_str());
  }
  return *set;
}
