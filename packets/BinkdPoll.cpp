#include "packets/BinkdPoll.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "app/Errors.h"
#include "packets/OutboundLayout.h"
#include "store/FidoAddr.h"
#include "store/Settings.h"

namespace {

// A line longer than this is binkd's percentages run together: only its end counts.
constexpr size_t kMaxLine = 64 * 1024;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindBinkd() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  folders += ":/usr/sbin:/usr/local/sbin:/sbin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t colon = folders.find(':', start);
    const std::string folder =
        folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty or relative entry would name another folder for every working directory.
    if (!folder.empty() && folder[0] == '/' && IsExecutableFile(folder + "/binkd"))
      return folder + "/binkd";
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

bool NodeBusyFlagHeld(const BMessage& settings, const std::string& node) {
  FidoAddr address;
  address = node.c_str();
  const OutboundLayout layout = OutboundLayout::FromSettings(settings);
  if (layout.Style() != OutboundStyle::kBinkley || layout.Directory().empty() ||
      layout.Directory()[0] != '/')
    return false;
  const OutboundFiles files = layout.FilesFor(address, address.zone);
  // binkd's own call flag (".csy") keeps it from calling as well as a busy flag does.
  const std::string base = files.busyFile.substr(0, files.busyFile.rfind('.'));
  struct stat st;
  return lstat((base + ".bsy").c_str(), &st) == 0 || lstat((base + ".csy").c_str(), &st) == 0;
}

status_t RunBinkdPoll(const BinkdPollRun& run, BinkdSession* session,
                      const std::function<void()>& changed, const BMessage& settings) {
  auto tell = [&changed] {
    if (changed) changed();
  };
  if (run.binkd.empty()) {
    session->NotStarted(false, "binkd was found neither on the search path nor in /usr/sbin");
    tell();
    return B_ENTRY_NOT_FOUND;
  }
  std::string pending;
  ChildRun child;
  child.argv = {run.binkd, "-p", "-P", run.node, run.config};
  child.captureOutput = true;
  child.stop = run.stop;
  child.onOutput = [&](std::string_view piece) {
    pending.append(piece);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (session->Take(std::string_view(pending).substr(start, end - start))) tell();
    }
    pending.erase(0, start);
    if (pending.size() > kMaxLine) pending.erase(0, pending.size() - kMaxLine);
  };
  ChildResult result;
  const status_t status = RunChildProcess(child, &result);
  if (!pending.empty() && session->Take(pending)) tell();
  if (status == B_CANCELED) return status;
  if (status != B_OK) {
    const bool installed = status != B_ENTRY_NOT_FOUND;
    session->NotStarted(installed, "starting " + run.binkd + " failed: " + strerror_status(status));
    tell();
    return status;
  }
  session->Ended(result.exitStatus, result.signal, NodeBusyFlagHeld(settings, run.node));
  tell();
  return B_OK;
}
