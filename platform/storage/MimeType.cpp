#include "storage/MimeType.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/ChildProcess.h"
#include "storage/Directory.h"
#include "storage/Node.h"
#include "storage/PathUtils.h"
#include "storage/SnifferRule.h"
#include "storage/StorageDefs.h"

using storage_detail::JoinPath;
using storage_detail::NormalizePath;

namespace {

constexpr const char* kDatabaseFolder = "Mobek/mimetypes";
constexpr const char* kTypeField = "type";
constexpr const char* kShortDescField = "short_desc";
constexpr const char* kLongDescField = "long_desc";
constexpr const char* kPreferredAppField = "preferred_app";
constexpr const char* kAttrInfoField = "attr_info";
constexpr const char* kExtensionsField = "extensions";
constexpr const char* kNamePatternsField = "name_patterns";
constexpr const char* kSnifferRuleField = "sniffer_rule";
constexpr size_t kMaxEntrySize = 1 << 20;

std::mutex g_dirMutex;
std::string g_testDataDir;
std::string g_testConfigDir;

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$&-^_.+", c) != nullptr;
}

bool IsValidPart(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part)
    if (!IsTokenChar(c)) return false;
  return true;
}

// A pattern that a shared-mime-info glob can carry as it is.
bool IsValidNamePattern(const std::string& pattern) {
  if (pattern.empty() || pattern.size() >= static_cast<size_t>(B_MIME_TYPE_LENGTH)) return false;
  for (const char c : pattern) {
    if (c < 0x20 || c > 0x7e || c == '/') return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string HomeFallback(const char* xdgVariable, const char* homeRelative) {
  const char* xdg = std::getenv(xdgVariable);
  if (xdg != nullptr && xdg[0] == '/') return NormalizePath(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return JoinPath(NormalizePath(home), homeRelative);
}

// Writes a whole file or nothing: a temporary file beside it, renamed over it.
status_t WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string dir = storage_detail::ParentOf(path);
  status_t status = create_directory(dir.c_str(), 0700);
  if (status != B_OK) return status;
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return status_from_errno(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (status == B_OK && fchmod(fd, 0644) != 0) status = status_from_errno(errno);
  if (close(fd) != 0 && status == B_OK) status = status_from_errno(errno);
  if (status == B_OK && rename(temp.c_str(), path.c_str()) != 0) status = status_from_errno(errno);
  if (status != B_OK) unlink(temp.c_str());
  return status;
}

status_t ReadWholeFile(const std::string& path, std::string* bytes, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return status_from_errno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    close(fd);
    return B_BAD_DATA;
  }
  bytes->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return status_from_errno(errno);
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
    if (bytes->size() > limit) {
      close(fd);
      return B_BAD_DATA;
    }
  }
  close(fd);
  return B_OK;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters have no place in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        break;
    }
  }
  return out;
}

// Finds a program in PATH, as a shell would, without running one.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream stream(dirs);
  std::string dir;
  while (std::getline(stream, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Lets the desktop's MIME database know of the packages below `<data>/mime`. Skipped where
// the tool is not installed.
void RunUpdateMimeDatabase(const std::string& mimeDir) {
  const std::string program = FindProgram("update-mime-database");
  if (program.empty()) return;
  ChildRun run;
  run.argv = {program, mimeDir};
  run.captureOutput = true;  // its complaints are of no use to the user
  RunChildProcess(run, nullptr);
}

std::string PackageName(const std::string& type) {
  std::string name = "mobek-" + Lower(type);
  for (char& c : name)
    if (c == '/') c = '-';
  return name + ".xml";
}

// Puts "type=id" into a section of mimeapps.list, keeping every other line as it was.
std::string SetAssociation(const std::string& text, const std::string& section,
                           const std::string& type, const std::string& value) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  const std::string header = "[" + section + "]";
  const std::string key = type + "=";
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i] == header) start = i;
  if (start == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(key + value);
  } else {
    size_t end = start + 1;
    while (end < lines.size() && (lines[end].empty() || lines[end][0] != '[')) end++;
    bool replaced = false;
    for (size_t i = start + 1; i < end; i++) {
      if (lines[i].compare(0, key.size(), key) == 0) {
        lines[i] = key + value;
        replaced = true;
      }
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<long>(start) + 1, key + value);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

status_t AssociateDesktopEntry(const std::string& type, const std::string& desktopId) {
  const std::string config = BMimeType::ConfigDirectory();
  if (config.empty()) return B_ENTRY_NOT_FOUND;
  const std::string path = JoinPath(config, "mimeapps.list");
  std::string text;
  const status_t read = ReadWholeFile(path, &text, kMaxEntrySize);
  if (read != B_OK && read != B_ENTRY_NOT_FOUND) return read;
  text = SetAssociation(text, "Default Applications", type, desktopId);
  text = SetAssociation(text, "Added Associations", type, desktopId + ";");
  return WriteFileAtomically(path, text);
}

}  // namespace

BMimeType::BMimeType() = default;

BMimeType::BMimeType(const char* type) {
  SetTo(type);
}

status_t BMimeType::SetTo(const char* type) {
  type_.clear();
  if (!IsValid(type)) return status_ = B_BAD_VALUE;
  type_ = type;
  return status_ = B_OK;
}

status_t BMimeType::InitCheck() const {
  return status_;
}

bool BMimeType::IsValid(const char* type) {
  if (type == nullptr) return false;
  const std::string text(type);
  if (text.empty() || text.size() >= static_cast<size_t>(B_MIME_TYPE_LENGTH)) return false;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return IsValidPart(text);
  return IsValidPart(text.substr(0, slash)) && IsValidPart(text.substr(slash + 1));
}

void BMimeType::SetDataDirectoryForTesting(const char* path) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  g_testDataDir = path != nullptr && path[0] != '\0' ? NormalizePath(path) : std::string();
}

std::string BMimeType::DataDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (!g_testDataDir.empty()) return g_testDataDir;
  }
  return HomeFallback("XDG_DATA_HOME", ".local/share");
}

void BMimeType::SetConfigDirectoryForTesting(const char* path) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  g_testConfigDir = path != nullptr && path[0] != '\0' ? NormalizePath(path) : std::string();
}

std::string BMimeType::ConfigDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (!g_testConfigDir.empty()) return g_testConfigDir;
    if (!g_testDataDir.empty()) return JoinPath(g_testDataDir, "config");
  }
  return HomeFallback("XDG_CONFIG_HOME", ".config");
}

std::string BMimeType::EntryPath() const {
  const std::string data = DataDirectory();
  if (data.empty() || status_ != B_OK) return {};
  // Types differ only in case are the same type.
  return JoinPath(JoinPath(data, kDatabaseFolder), Lower(type_));
}

status_t BMimeType::Load(BMessage* entry) const {
  if (status_ != B_OK) return B_NO_INIT;
  const std::string path = EntryPath();
  if (path.empty()) return B_ENTRY_NOT_FOUND;
  std::string bytes;
  status_t status = ReadWholeFile(path, &bytes, kMaxEntrySize);
  if (status != B_OK) return status == B_FILE_NOT_FOUND ? B_ENTRY_NOT_FOUND : status;
  status = entry->Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
  if (status != B_OK) return status;
  const char* stored = entry->GetString(kTypeField, nullptr);
  if (stored == nullptr || Lower(stored) != Lower(type_)) return B_BAD_DATA;
  return B_OK;
}

status_t BMimeType::Store(const BMessage& entry) const {
  const std::string path = EntryPath();
  if (path.empty()) return B_ENTRY_NOT_FOUND;
  const std::vector<char> bytes = entry.Flatten();
  return WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()));
}

status_t BMimeType::Install() {
  if (status_ != B_OK) return B_NO_INIT;
  if (type_.find('/') == std::string::npos) return B_BAD_VALUE;
  BMessage entry;
  if (Load(&entry) == B_OK) return B_OK;
  entry.MakeEmpty();
  entry.AddString(kTypeField, type_.c_str());
  const status_t status = Store(entry);
  if (status != B_OK) return status;
  WriteDesktopPackage(entry);
  return B_OK;
}

status_t BMimeType::Delete() {
  if (status_ != B_OK) return B_NO_INIT;
  const std::string path = EntryPath();
  if (path.empty() || unlink(path.c_str()) != 0) return B_ENTRY_NOT_FOUND;
  const std::string mimeDir = JoinPath(DataDirectory(), "mime");
  if (unlink(JoinPath(JoinPath(mimeDir, "packages"), PackageName(type_)).c_str()) == 0)
    RunUpdateMimeDatabase(mimeDir);
  return B_OK;
}

bool BMimeType::IsInstalled() const {
  BMessage entry;
  return Load(&entry) == B_OK;
}

status_t BMimeType::SetField(const char* field, const char* value) {
  if (value == nullptr) return B_BAD_VALUE;
  if (std::strlen(value) >= static_cast<size_t>(B_MIME_TYPE_LENGTH)) return B_BAD_VALUE;
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  entry.RemoveName(field);
  entry.AddString(field, value);
  return Store(entry);
}

status_t BMimeType::GetField(const char* field, char* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  value[0] = '\0';
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  const char* stored = entry.GetString(field, nullptr);
  if (stored == nullptr) return B_ENTRY_NOT_FOUND;
  std::snprintf(value, B_MIME_TYPE_LENGTH, "%s", stored);
  return B_OK;
}

status_t BMimeType::SetShortDescription(const char* description) {
  status_t status = SetField(kShortDescField, description);
  if (status != B_OK) return status;
  BMessage entry;
  if (Load(&entry) == B_OK) WriteDesktopPackage(entry);
  return B_OK;
}

status_t BMimeType::GetShortDescription(char* description) const {
  return GetField(kShortDescField, description);
}

status_t BMimeType::SetLongDescription(const char* description) {
  return SetField(kLongDescField, description);
}

status_t BMimeType::GetLongDescription(char* description) const {
  return GetField(kLongDescField, description);
}

status_t BMimeType::SetPreferredApp(const char* signature) {
  if (!IsValid(signature)) return B_BAD_VALUE;
  status_t status = SetField(kPreferredAppField, signature);
  if (status != B_OK) return status;
  // The desktop opens files of the type with the program's entry.
  const std::string id = desktop_entry_id_for_signature(signature);
  if (!id.empty()) AssociateDesktopEntry(type_, id);
  return B_OK;
}

status_t BMimeType::GetPreferredApp(char* signature) const {
  return GetField(kPreferredAppField, signature);
}

status_t BMimeType::SetAttrInfo(const BMessage* info) {
  if (info == nullptr) return B_BAD_VALUE;
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  entry.RemoveName(kAttrInfoField);
  entry.AddMessage(kAttrInfoField, info);
  return Store(entry);
}

status_t BMimeType::GetAttrInfo(BMessage* info) const {
  return GetMessageField(kAttrInfoField, info);
}

status_t BMimeType::SetFileExtensions(const BMessage* extensions) {
  return SetDesktopList(kExtensionsField, "extensions", extensions, IsValidPart);
}

status_t BMimeType::GetFileExtensions(BMessage* extensions) const {
  return GetMessageField(kExtensionsField, extensions);
}

status_t BMimeType::SetFileNamePatterns(const BMessage* patterns) {
  return SetDesktopList(kNamePatternsField, "patterns", patterns, IsValidNamePattern);
}

status_t BMimeType::GetFileNamePatterns(BMessage* patterns) const {
  return GetMessageField(kNamePatternsField, patterns);
}

status_t BMimeType::SetDesktopList(const char* field, const char* item, const BMessage* list,
                                   bool (*valid)(const std::string&)) {
  if (list == nullptr) return B_BAD_VALUE;
  const char* text = nullptr;
  for (int32 i = 0; list->FindString(item, i, &text) == B_OK; i++)
    if (!valid(text)) return B_BAD_VALUE;
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  entry.RemoveName(field);
  entry.AddMessage(field, list);
  status = Store(entry);
  if (status == B_OK) WriteDesktopPackage(entry);
  return status;
}

status_t BMimeType::GetMessageField(const char* field, BMessage* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  return entry.FindMessage(field, value) == B_OK ? B_OK : B_ENTRY_NOT_FOUND;
}

status_t BMimeType::CheckSnifferRule(const char* rule, std::string* parseError) {
  SnifferRule parsed;
  return SnifferRule::Parse(rule, &parsed, parseError);
}

status_t BMimeType::SetSnifferRule(const char* rule) {
  if (CheckSnifferRule(rule, nullptr) != B_OK) return B_BAD_VALUE;
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  entry.RemoveName(kSnifferRuleField);
  entry.AddString(kSnifferRuleField, rule);
  status = Store(entry);
  if (status == B_OK) WriteDesktopPackage(entry);
  return status;
}

status_t BMimeType::GetSnifferRule(std::string* rule) const {
  if (rule == nullptr) return B_BAD_VALUE;
  rule->clear();
  BMessage entry;
  status_t status = Load(&entry);
  if (status != B_OK) return status;
  const char* stored = entry.GetString(kSnifferRuleField, nullptr);
  if (stored == nullptr) return B_ENTRY_NOT_FOUND;
  *rule = stored;
  return B_OK;
}

status_t BMimeType::WriteDesktopPackage(const BMessage& entry) const {
  const std::string mimeDir = JoinPath(DataDirectory(), "mime");
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      XmlEscape(type_) + "\">\n";
  const char* description = entry.GetString(kShortDescField, nullptr);
  if (description != nullptr) xml += "    <comment>" + XmlEscape(description) + "</comment>\n";
  if (type_.compare(0, 5, "text/") == 0 && Lower(type_) != "text/plain")
    xml += "    <sub-class-of type=\"text/plain\"/>\n";
  BMessage extensions;
  if (entry.FindMessage(kExtensionsField, &extensions) == B_OK) {
    const char* extension = nullptr;
    for (int32 i = 0; extensions.FindString("extensions", i, &extension) == B_OK; i++)
      xml += "    <glob pattern=\"*." + XmlEscape(extension) + "\"/>\n";
  }
  // The entry is a file on disk: what it holds is checked again before the desktop reads it.
  BMessage patterns;
  if (entry.FindMessage(kNamePatternsField, &patterns) == B_OK) {
    const char* pattern = nullptr;
    for (int32 i = 0; patterns.FindString("patterns", i, &pattern) == B_OK; i++)
      if (IsValidNamePattern(pattern))
        xml += "    <glob pattern=\"" + XmlEscape(pattern) + "\"/>\n";
  }
  SnifferRule rule;
  if (SnifferRule::Parse(entry.GetString(kSnifferRuleField, ""), &rule) == B_OK)
    xml += rule.MagicXml("    ");
  xml += "  </mime-type>\n</mime-info>\n";
  const status_t status =
      WriteFileAtomically(JoinPath(JoinPath(mimeDir, "packages"), PackageName(type_)), xml);
  if (status == B_OK) RunUpdateMimeDatabase(mimeDir);
  return status;
}

std::string desktop_entry_id_for_signature(const char* signature) {
  if (!BMimeType::IsValid(signature)) return {};
  std::string text(signature);
  const size_t slash = text.find('/');
  std::string sub = Lower(slash == std::string::npos ? text : text.substr(slash + 1));
  for (char& c : sub)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '-';
  return sub + ".desktop";
}

namespace {

// The installed type whose extensions include the extension of `name`, or "".
std::string TypeForExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string extension = Lower(name.substr(dot + 1));
  const std::string base = JoinPath(BMimeType::DataDirectory(), kDatabaseFolder);
  BDirectory supertypes(base.c_str());
  BEntry super;
  while (supertypes.GetNextEntry(&super) == B_OK) {
    BDirectory subtypes(&super);
    BEntry sub;
    while (subtypes.GetNextEntry(&sub) == B_OK) {
      const std::string type = std::string(super.Name()) + "/" + sub.Name();
      BMimeType mime(type.c_str());
      BMessage extensions;
      if (mime.GetFileExtensions(&extensions) != B_OK) continue;
      const char* candidate = nullptr;
      for (int32 i = 0; extensions.FindString("extensions", i, &candidate) == B_OK; i++)
        if (Lower(candidate) == extension) return type;
    }
  }
  return {};
}

status_t UpdateOne(const std::string& path, bool recursive, bool force, int depth) {
  BEntry entry(path.c_str());
  if (entry.InitCheck() != B_OK) return entry.InitCheck();
  if (!entry.Exists()) return B_ENTRY_NOT_FOUND;
  if (entry.IsDirectory()) {
    if (!recursive || depth > 64) return B_OK;
    BDirectory dir(path.c_str());
    BEntry child;
    while (dir.GetNextEntry(&child) == B_OK) {
      if (child.IsSymLink()) continue;
      UpdateOne(JoinPath(path, child.Name()), recursive, force, depth + 1);
    }
    return B_OK;
  }
  if (!entry.IsFile()) return B_OK;
  BNode node(&entry);
  attr_info info;
  if (!force && node.GetAttrInfo(B_MIME_TYPE_ATTR, &info) == B_OK) return B_OK;
  const std::string type = TypeForExtension(entry.Name());
  if (type.empty()) return B_OK;
  const ssize_t written =
      node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, type.c_str(), type.size() + 1);
  return written < 0 ? static_cast<status_t>(written) : B_OK;
}

}  // namespace

status_t update_mime_info(const char* path, bool recursive, bool /*synchronous*/, bool force) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  return UpdateOne(NormalizePath(path), recursive, force, 0);
}
