#include "store/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Application.h"

const char* const ORIGIN = "Origin";
const char* const AREADIR = "AreaDir";
const char* const INBOUND = "Inbound";
const char* const OUTBOUND = "Outbound";
const char* const PASSWORD = "Password";

const char* const OUTBOUND_STYLE = "OutboundStyle";
const char* const OUTBOUND_STYLE_FLAT = "Flat";
const char* const OUTBOUND_STYLE_BINKLEY = "Binkley";

const char* const DEFAULT_YOURNAME = "DefaultYourName";
const char* const DEFAULT_YOURFIDO = "DefaultYourFido";
const char* const DEFAULT_EXPORTTO = "DefaultExportTo";
const char* const DEFAULT_CHARSET = "DefaultCharSet";
const char* const NODE_FIDO = "NodeFido";
const char* const NODE_HOST = "NodeHost";
const char* const SESSION_PASSWORD = "SessionPassword";
const char* const POLL_MINUTES = "PollMinutes";

const char* const SETTINGS_FILE_NAME = "Mobek Settings";

const char* const MSGWIN_RECT = "MsgWinRect";
const char* const MSGWIN_REF = "MsgWinRef";
const char* const AREAWIN_RECT = "AreaWinRect";
const char* const AREAWIN_REF = "AreaWinRef";
const char* const AREAWIN_POS = "AreaWinPos";

namespace {

// A settings file is a few kilobytes; anything far larger is not one of ours.
constexpr off_t kMaxSettingsBytes = 16 * 1024 * 1024;

std::string SettingsPath(const char* directory) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += SETTINGS_FILE_NAME;
  return path;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

status_t WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return B_OK;
}

status_t ReadAll(int fd, std::vector<char>* data) {
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno);
    }
    if (got == 0) return B_OK;
    if (data->size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxSettingsBytes)) {
      return B_BAD_DATA;
    }
    data->insert(data->end(), chunk, chunk + got);
  }
}

}  // namespace

status_t GetProgramDirectory(std::string* path) {
  if (path == nullptr) return B_BAD_VALUE;
  if (be_app != nullptr) {
    app_info info;
    if (be_app->GetAppInfo(&info) == B_OK && !info.ref.directoryPath.empty()) {
      *path = info.ref.directoryPath;
      return B_OK;
    }
  }
  // Without an application (tools, tests) the running program's own file tells.
  char exe[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return status_from_errno(errno);
  exe[length] = '\0';
  *path = ParentOf(exe);
  return B_OK;
}

status_t LoadSettings(const char* directory, BMessage* settings) {
  if (directory == nullptr || settings == nullptr) return B_BAD_VALUE;
  settings->MakeEmpty();
  settings->what = 0;
  // Not blocking on open, so that a pipe put in the file's place cannot hang the start.
  const int fd = ::open(SettingsPath(directory).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return status_from_errno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return B_BAD_DATA;
  }
  std::vector<char> data;
  status_t status = ReadAll(fd, &data);
  ::close(fd);
  if (status == B_OK) status = settings->Unflatten(data.data(), static_cast<ssize_t>(data.size()));
  if (status != B_OK) {
    // A damaged file counts as a settings message without keys.
    settings->MakeEmpty();
    settings->what = 0;
  }
  return status;
}

status_t SaveSettings(const char* directory, const BMessage& settings) {
  if (directory == nullptr) return B_BAD_VALUE;
  const std::vector<char> data = settings.Flatten();
  if (data.empty()) return B_NO_MEMORY;

  // The file is written under a temporary name and renamed over the old one, so a crash leaves
  // either the old settings or the new ones, never half a file; mkstemp creates it owner-only.
  const std::string path = SettingsPath(directory);
  std::string temporary = ParentOf(path) + "/.Mobek Settings.XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return status_from_errno(errno);

  status_t status = B_OK;
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) status = status_from_errno(errno);
  if (status == B_OK) status = WriteAll(fd, data.data(), data.size());
  if (status == B_OK && ::fsync(fd) != 0) status = status_from_errno(errno);
  if (::close(fd) != 0 && status == B_OK) status = status_from_errno(errno);
  if (status == B_OK && ::rename(temporary.c_str(), path.c_str()) != 0) {
    status = status_from_errno(errno);
  }
  if (status != B_OK) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable; a failure here leaves a correct file, so it is not reported.
  const int dirFd = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return B_OK;
}

status_t AddWindowEntry(BMessage* settings, const char* rectName, BRect frame, const char* refName,
                        const entry_ref& ref) {
  if (settings == nullptr || rectName == nullptr || refName == nullptr) return B_BAD_VALUE;
  status_t status = settings->AddRect(rectName, frame);
  if (status != B_OK) return status;
  status = settings->AddRef(refName, &ref);
  // Keep the i-th values of both names describing the same window.
  if (status != B_OK) {
    int32 count = 0;
    type_code type;
    if (settings->GetInfo(rectName, &type, &count) == B_OK && count > 0) {
      settings->RemoveData(rectName, count - 1);
    }
  }
  return status;
}

bool GetWindowEntry(const BMessage& settings, const char* rectName, const char* refName,
                    int32 index, BRect* frame, entry_ref* ref) {
  if (rectName == nullptr || refName == nullptr) return false;
  BRect foundFrame;
  entry_ref foundRef;
  if (settings.FindRect(rectName, index, &foundFrame) != B_OK) return false;
  if (settings.FindRef(refName, index, &foundRef) != B_OK) return false;
  if (frame != nullptr) *frame = foundFrame;
  if (ref != nullptr) *ref = foundRef;
  return true;
}

void RemoveWindowEntries(BMessage* settings, const char* const* names, int32 count) {
  if (settings == nullptr || names == nullptr) return;
  for (int32 i = 0; i < count; ++i) {
    if (names[i] != nullptr) settings->RemoveName(names[i]);
  }
}

void PrintSettings(const BMessage& settings) {
  BMessage shown(settings);
  for (const char* secret : {PASSWORD, SESSION_PASSWORD}) {
    type_code type;
    if (shown.GetInfo(secret, &type) != B_OK) continue;
    // The mask has a fixed length so that not even the password's length shows.
    shown.RemoveName(secret);
    shown.AddString(secret, "********");
  }
  shown.PrintToStream();
}
