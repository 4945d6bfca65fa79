#include "packets/Exporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "app/Alerter.h"
#include "app/Errors.h"
#include "packets/CharSet.h"
#include "packets/ExportMessage.h"
#include "packets/FlowFile.h"
#include "packets/LocalAttach.h"
#include "packets/PacketHeader.h"
#include "storage/Directory.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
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

}  // namespace

Exporter::Exporter(const BMessage& settings, std::function<void()> whenDone)
    : BLooper("Mobek exporter", kPriority, kQueueCapacity),
      settings_(settings),
      layout_(SettingOf(settings, OUTBOUND)),
      whenDone_(std::move(whenDone)) {
  Run();
  PostMessage(kGo);
}

Exporter::~Exporter() {
  FinishPacket();
  if (whenDone_) whenDone_();
}

void Exporter::MessageReceived(BMessage* message) {
  if (message->what != kGo) return;
  RunExport();
  Quit();
}

void Exporter::RunExport() {
  const std::string outbound = layout_.Directory();
  BDirectory dir;
  if (outbound.empty() || outbound[0] != '/' || dir.SetTo(outbound.c_str()) != B_OK) {
    CurrentAlerter()->Go(kTitle, "No outbound directory.", "OK");
    return;
  }
  int32 found = 0;
  if (MailDir != nullptr) {
    BVolume volume(MailDir);
    BQuery query;
    query.SetVolume(&volume);
    query.SetPredicate("Fido:Export = 'A'");
    if (query.Fetch() == B_OK) {
      // Each message is exported only once the query has moved past it, since exporting
      // removes the attribute the query matches on.
      entry_ref pending;
      bool havePending = false;
      entry_ref ref;
      while (query.GetNextRef(&ref) == B_OK) {
        ++found;
        if (havePending) Export(pending);
        pending = ref;
        havePending = true;
      }
      if (havePending) Export(pending);
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "Exported %d messages.", static_cast<int>(found));
  CurrentAlerter()->Go(kTitle, text, "OK");
}

status_t Exporter::Export(const entry_ref& ref) {
  FidoMessage message;
  status_t status = message.Load(ref);
  if (status != B_OK) return status;
  const FidoArea& area = AreaFor(message.area);
  const CharSet& set = SetFor(area);

  const time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::printf("Export msg to '%s' about '%s'\n", message.to, message.subject);
  std::fflush(stdout);

  if (packet_.IsOpen() && destination_ != area.exportAddr) FinishPacket();
  if (!packet_.IsOpen()) {
    status = OpenPacket(area.exportAddr, area.yourAddr, local);
    if (status != B_OK) return status;
  }

  std::string bytes;
  const std::string origin = SettingOf(settings_, ORIGIN);
  AppendExportMessage(message, area, set, origin.c_str(), local, &bytes);
  status = packet_.Append(bytes);
  if (status != B_OK) {
    std::printf("Error writing exportfile \"%s\".\n", packet_.Path().c_str());
    std::fflush(stdout);
    return B_FILE_ERROR;
  }

  if (message.flags & MSGF_ATTACH) {
    // Only a file the user picked on this system is ever sent; the subject may have come from
    // anywhere and is never taken for a path.
    std::string path, line;
    if (ReadLocalAttach(ref, &path) == B_OK && FlowFileAttachLine(path, &line) == B_OK) {
      AppendFlowLine(line);
    }
  }

  message.flags &= static_cast<uint16>(~MSGF_EXPORT);
  return message.UpdateFlags();
}

const FidoArea& Exporter::AreaFor(const char* name) {
  auto found = areas_.find(name);
  if (found != areas_.end()) return found->second;
  FidoArea area;
  area.Clear();
  area.Load(name);
  return areas_.emplace(name, area).first->second;
}

const CharSet& Exporter::SetFor(const FidoArea& area) {
  // Without a set of its own an area's texts go out in LATIN-1.
  const std::string name = area.charSet[0] != '\0' ? area.charSet : "LATIN-1";
  std::unique_ptr<CharSet>& set = sets_[name];
  if (set == nullptr) {
    set = std::make_unique<CharSet>();
    set->SetTo(name.c_str());
  }
  return *set;
}

status_t Exporter::OpenPacket(const FidoAddr& destination, const FidoAddr& origin,
                              const struct tm& now) {
  destination_ = destination;
  flowPath_ = layout_.FlowFilePath(destination);
  flowFd_ = open(flowPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (flowFd_ < 0) {
    std::printf("Error opening .FLO file \"%s\".\n",
                OutboundLayout::FlowFileName(destination).c_str());
    std::fflush(stdout);
    return B_FILE_ERROR;
  }
  const std::string packetPath = layout_.PacketPath(destination);
  bool created = false;
  if (packet_.Open(packetPath.c_str(), &created) != B_OK) {
    std::printf("Error opening exportfile \"%s\".\n",
                OutboundLayout::PacketName(destination).c_str());
    std::fflush(stdout);
    close(flowFd_);
    flowFd_ = -1;
    return B_FILE_ERROR;
  }
  if (created) {
    std::string line;
    if (FlowFilePacketLine(packetPath, &line) == B_OK) AppendFlowLine(line);
    const std::string password = SettingOf(settings_, PASSWORD);
    const PacketHeader header =
        PacketHeader::Make(origin, destination, now, password.empty() ? nullptr : password.c_str());
    std::string bytes;
    ByteWriter writer(&bytes);
    header.Write(&writer);
    if (packet_.Append(bytes) != B_OK) {
      packet_.Close();
      close(flowFd_);
      flowFd_ = -1;
      return B_FILE_ERROR;
    }
  }
  return B_OK;
}

status_t Exporter::AppendFlowLine(const std::string& line) {
  if (flowFd_ < 0) return B_FILE_ERROR;
  return WriteFlowFileLine(flowFd_, line);
}

void Exporter::FinishPacket() {
  if (packet_.IsOpen()) packet_.Finish();
  if (flowFd_ >= 0) {
    close(flowFd_);
    flowFd_ = -1;
  }
}
