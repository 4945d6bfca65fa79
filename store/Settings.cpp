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
#include "store/StateFile.h"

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

const char* const AREAFIX_PASSWORD = "AreaFixPassword";
const char* const NODELIST_FILE = "NodelistFile";
const char* const POINTLIST_FILE = "PointlistFile";

const char* const SETTINGS_FILE_NAME = "Mobek Settings";

const char* const MSGWIN_RECT = "MsgWinRect";
const char* const MSGWIN_REF = "MsgWinRef";
const char* const AREAWIN_RECT = "AreaWinRect";
const char* const AREAWIN_REF = "AreaWinRef";
const char* const AREAWIN_POS = "AreaWinPos";
const char* const AREAWIN_ORDER = "AreaWinOrder";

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
  const status_t status = LoadFlattenedFile(SettingsPath(directory), kMaxSettingsBytes, settings);
  // A damaged file counts as a settings message without keys.
  if (status != B_OK) settings->what = 0;
  return status;
}

status_t SaveSettings(const char* directory, const BMessage& settings) {
  if (directory == nullptr) return B_BAD_VALUE;
  return SaveFlattenedFile(SettingsPath(directory), settings);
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
  for (const char* secret : {PASSWORD, AREAFIX_PASSWORD, SESSION_PASSWORD}) {
    type_code type;
    if (shown.GetInfo(secret, &type) != B_OK) continue;
    // The mask has a fixed length so that not even the password's length shows.
    shown.RemoveName(secret);
    shown.AddString(secret, "********");
  }
  shown.PrintToStream();
}
