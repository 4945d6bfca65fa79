#include "packets/OutboundSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "packets/ByteBuffer.h"
#include "packets/ExportSteps.h"
#include "packets/FlowFile.h"
#include "packets/PacketHeader.h"
#include "packets/PacketTail.h"

namespace {

void Trace(const char* format, const std::string& name) {
  std::printf(format, name.c_str());
  std::fflush(stdout);
}

// Makes `path` and the directories above it up to an existing one (the zone and point
// directories of the Binkley layout).
status_t MakeDirectories(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const status_t status = MakeDirectories(path.substr(0, slash));
    if (status != B_OK) return status;
  }
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return status_from_errno(errno);
  return B_OK;
}

status_t SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  const status_t status = fsync(fd) == 0 ? B_OK : status_from_errno(errno);
  close(fd);
  return status;
}

}  // namespace

OutboundSession::OutboundSession(OutboundFiles files, std::string password)
    : files_(std::move(files)), password_(std::move(password)) {}

OutboundSession::~OutboundSession() {
  if (open_) Undo();
  if (flowFd_ >= 0) close(flowFd_);
}

status_t OutboundSession::Open(const FidoAddr& origin, const FidoAddr& destination,
                               const struct tm& now) {
  status_t status = MakeDirectories(files_.directory);
  if (status != B_OK) {
    Trace("Error opening exportfile \"%s\".\n", files_.packetName);
    return status;
  }
  if (!files_.busyFile.empty()) {
    std::string takenOver;
    status = busy_.Take(files_.busyFile, &takenOver);
    if (status != B_OK) return status;
    if (!takenOver.empty()) {
      std::printf("Took over the busy flag \"%s\" of %s: %s.\n", files_.busyFile.c_str(),
                  destination.ToText().c_str(), takenOver.c_str());
      std::fflush(stdout);
    }
    NoteExportStep(ExportStep::kBusyTaken);
  }
  // The flat layout lists the packet in the flow file, which must therefore open first.
  if (files_.flowListsPacket) {
    status = OpenFlowFile();
    if (status != B_OK) return status;
  }
  OutboundPacket::Opened opened;
  status = packet_.Open(files_.packet.c_str(), &opened);
  if (status != B_OK) {
    Trace("Error opening exportfile \"%s\".\n", files_.packetName);
    Undo();
    return status;
  }
  created_ = opened.created;
  held_ = std::move(opened.held);
  open_ = true;
  if (!opened.setAside.empty()) {
    setAside_ = opened.setAside;
    std::printf(
        "Exportfile \"%s\" is no whole packet: set aside as \"%s\", a new one is started.\n",
        files_.packetName.c_str(), opened.setAside.c_str());
    std::fflush(stdout);
  } else if (opened.cut > 0) {
    std::printf(
        "Exportfile \"%s\" ended inside a message: %lld bytes cut back to its last whole "
        "message.\n",
        files_.packetName.c_str(), static_cast<long long>(opened.cut));
    std::fflush(stdout);
  }
  if (created_) {
    std::string line;
    // A packet started over keeps the line an earlier export wrote for it.
    if (files_.flowListsPacket && FlowFilePacketLine(files_.packet, &line) == B_OK &&
        !FlowFileHoldsLine(flowFd_, line)) {
      status = AppendFlowLine(line);
      if (status != B_OK) {
        Undo();
        return status;
      }
    }
    const PacketHeader header = PacketHeader::Make(origin, destination, now,
                                                   password_.empty() ? nullptr : password_.c_str());
    std::string bytes;
    ByteWriter writer(&bytes);
    header.Write(&writer);
    status = packet_.Append(bytes);
    if (status != B_OK) {
      Trace("Error writing exportfile \"%s\".\n", files_.packetName);
      Undo();
      return status;
    }
    NoteExportStep(ExportStep::kHeaderWritten);
  }
  return B_OK;
}

status_t OutboundSession::Add(std::string_view packed, const std::string& attachPath) {
  if (!open_) return B_NO_INIT;
  const off_t before = packet_.Size();
  status_t status;
  if (ExportStepHookSet() && packed.size() > 1) {
    // Two writes with the step between them, as a kill in the middle of one write leaves it.
    const size_t half = packed.size() / 2;
    status = packet_.Append(packed.substr(0, half));
    if (status == B_OK) {
      NoteExportStep(ExportStep::kInsideMessage);
      status = packet_.Append(packed.substr(half));
      if (status != B_OK) packet_.CutBack(before);
    }
  } else {
    status = packet_.Append(packed);
  }
  if (status != B_OK) {
    Trace("Error writing exportfile \"%s\".\n", files_.packetName);
    return status;
  }
  if (!attachPath.empty()) {
    std::string line;
    status = FlowFileAttachLine(attachPath, &line);
    if (status == B_OK && flowFd_ < 0) status = OpenFlowFile();
    if (status == B_OK) status = AppendFlowLine(line);
    // A message that names a file the mailer will not send goes out with the next export.
    if (status != B_OK) {
      packet_.CutBack(before);
      return status;
    }
  }
  NoteExportStep(ExportStep::kMessageAppended, ++appended_);
  return B_OK;
}

bool OutboundSession::Holds(std::string_view packed) const {
  // A new packet holds nothing: no message's bytes need hashing for it.
  return !held_.empty() && held_.count(PackedMessageKey(packed)) != 0;
}

status_t OutboundSession::Keep(const std::string& attachPath) {
  if (!open_) return B_NO_INIT;
  if (attachPath.empty()) return B_OK;
  std::string line;
  status_t status = FlowFileAttachLine(attachPath, &line);
  if (status == B_OK && flowFd_ < 0) status = OpenFlowFile();
  if (status == B_OK && !FlowFileHoldsLine(flowFd_, line)) status = AppendFlowLine(line);
  return status;
}

status_t OutboundSession::Finish() {
  if (!open_) return B_NO_INIT;
  // A new packet that got no message is no packet: a tosser refuses one of a header alone.
  if (created_ && appended_ == 0 && held_.empty()) {
    Undo();
    return B_OK;
  }
  status_t status = packet_.Terminate();
  if (status == B_OK) {
    NoteExportStep(ExportStep::kTerminatorWritten);
    status = packet_.SyncAndClose();
  }
  if (status != B_OK) {
    Trace("Error writing exportfile \"%s\".\n", files_.packetName);
  } else if (flowFd_ >= 0 && fsync(flowFd_) != 0) {
    status = status_from_errno(errno);
    Trace("Error writing .FLO file \"%s\".\n", files_.flowFileName);
  } else if (created_ || flowCreated_ || !setAside_.empty()) {
    // New names are on disk only once their directory is.
    status = SyncPath(files_.directory, O_RDONLY | O_DIRECTORY);
  }
  if (status != B_OK) {
    Undo();
    return status;
  }
  NoteExportStep(ExportStep::kSynced);
  open_ = false;
  if (flowFd_ >= 0) close(flowFd_);
  flowFd_ = -1;
  busy_.Release();
  return B_OK;
}

status_t OutboundSession::OpenFlowFile() {
  flowFd_ = open(files_.flowFile.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (flowFd_ < 0 && errno == ENOENT) {
    flowFd_ = open(files_.flowFile.c_str(),
                   O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    flowCreated_ = flowFd_ >= 0;
  }
  struct stat st;
  if (flowFd_ < 0 || fstat(flowFd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      TrimFlowFile(flowFd_, &flowStart_) != B_OK) {
    if (flowFd_ >= 0) close(flowFd_);
    flowFd_ = -1;
    Trace("Error opening .FLO file \"%s\".\n", files_.flowFileName);
    return B_FILE_ERROR;
  }
  return B_OK;
}

status_t OutboundSession::AppendFlowLine(const std::string& line) {
  const status_t status = WriteFlowFileLine(flowFd_, line);
  if (status != B_OK) Trace("Error writing .FLO file \"%s\".\n", files_.flowFileName);
  return status;
}

void OutboundSession::Undo() {
  if (created_) {
    packet_.Remove();
  } else if (packet_.IsOpen()) {
    packet_.Abandon();
  }
  if (flowFd_ >= 0) {
    if (flowCreated_) {
      unlink(files_.flowFile.c_str());
    } else if (ftruncate(flowFd_, flowStart_) != 0) {
      // The lines stay; they name a packet that is there or files that are sent twice at most.
    }
    close(flowFd_);
    flowFd_ = -1;
  }
  open_ = false;
  busy_.Release();
}
