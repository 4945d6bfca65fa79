#include "packets/BinkdConfig.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/Errors.h"
#include "store/Settings.h"

namespace {

constexpr const char* kDomain = "fidonet";
constexpr int kMaxOldCopies = 100;

std::string SettingOf(const BMessage& settings, const char* key) {
  std::string value;
  if (settings.FindString(key, &value) != B_OK) value.clear();
  return value;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return text.substr(start);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ":port" with a port of 1 to 65535, or nothing.
bool IsPortPart(const std::string& text) {
  if (text.empty()) return true;
  if (text[0] != ':' || text.size() < 2 || text.size() > 6) return false;
  long port = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    port = port * 10 + (text[i] - '0');
  }
  return port >= 1 && port <= 65535;
}

// One host of the node line: a name of labels, an IPv4 address, or "[IPv6]", with its port.
bool IsOneHost(const std::string& host) {
  if (host.empty()) return false;
  if (host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos || close < 3) return false;
    for (size_t i = 1; i < close; ++i) {
      const char c = host[i];
      if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) && c != ':' &&
          c != '.')
        return false;
    }
    return IsPortPart(host.substr(close + 1));
  }
  const size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') return false;
  size_t label = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      if (label == 0 || name[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    if (!IsAlnum(c) && c != '-') return false;
    if (c == '-' && label == 0) return false;
    if (++label > 63) return false;
  }
  return IsPortPart(colon == std::string::npos ? "" : host.substr(colon));
}

// A path binkd.conf can hold in quotes, and the exec line in a shell's single quotes.
bool IsQuotablePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\')
      return false;
  }
  return true;
}

// A text for one of binkd's quoted strings: no quotes, backslashes or control characters.
std::string Quoted(const std::string& text, const char* empty) {
  std::string clean;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      clean += '\'';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      clean += ' ';
    } else {
      clean += c;
    }
  }
  clean = Trimmed(clean);
  return "\"" + (clean.empty() ? std::string(empty) : clean) + "\"";
}

std::string QuotedPath(const std::string& path) {
  return "\"" + path + "\"";
}

std::string FolderProblem(const std::string& path, const char* label) {
  return "binkd.conf cannot name the folder \"" + path + "\" (" + label +
         "): it needs a full path without quotes or backslashes.";
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

status_t MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return B_OK;
  if (errno != EEXIST) return status_from_errno(errno);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return status_from_errno(errno);
  return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

// Moves someone else's binkd.conf aside without replacing an older copy.
status_t KeepOldCopy(const std::string& path) {
  std::string target = path + ".old";
  for (int suffix = 2; suffix <= kMaxOldCopies + 1; ++suffix) {
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return B_OK;
    if (errno != EEXIST) return status_from_errno(errno);
    target = path + ".old." + std::to_string(suffix);
  }
  return B_FILE_EXISTS;
}

}  // namespace

PointConnection ConnectionFromSettings(const BMessage& settings, const std::string& programDir) {
  PointConnection connection;
  const std::string own = SettingOf(settings, DEFAULT_YOURFIDO);
  std::string node = Trimmed(SettingOf(settings, NODE_FIDO));
  // Without a node of its own the point's mail goes to the node it exports to.
  if (node.empty()) node = SettingOf(settings, DEFAULT_EXPORTTO);
  connection.own = own.c_str();
  connection.node = node.c_str();
  connection.host = Trimmed(SettingOf(settings, NODE_HOST));
  connection.password = SettingOf(settings, SESSION_PASSWORD);
  connection.inbound = SettingOf(settings, INBOUND);
  connection.outbound = SettingOf(settings, OUTBOUND);
  connection.programDir = programDir;
  connection.systemName = SettingOf(settings, ORIGIN);
  connection.sysop = SettingOf(settings, DEFAULT_YOURNAME);
  for (std::string* path : {&connection.inbound, &connection.outbound, &connection.programDir}) {
    while (path->size() > 1 && path->back() == '/') path->pop_back();
  }
  connection.zoneOutbounds = ReadZoneOutbounds(settings);
  return connection;
}

bool WantsConnection(const BMessage& settings) {
  return !Trimmed(SettingOf(settings, NODE_FIDO)).empty() ||
         !Trimmed(SettingOf(settings, NODE_HOST)).empty();
}

std::string BinkdAddressText(const FidoAddr& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

std::string NodeToPoll(const BMessage& settings) {
  for (const char* key : {NODE_FIDO, DEFAULT_EXPORTTO}) {
    FidoAddr address;
    address = SettingOf(settings, key).c_str();
    if (!address.IsEmpty()) return BinkdAddressText(address);
  }
  return "";
}

int32 PollMinutesOf(const BMessage& settings) {
  const std::string text = Trimmed(SettingOf(settings, POLL_MINUTES));
  if (text.empty() || text.size() > 5) return 0;
  int32 minutes = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return 0;
    minutes = minutes * 10 + (c - '0');
  }
  return minutes >= 1 && minutes <= kMostPollMinutes ? minutes : 0;
}

bool IsHostText(const std::string& host) {
  if (host.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t comma = host.find(',', start);
    if (!IsOneHost(host.substr(start, comma - start))) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool IsSessionPasswordText(const std::string& password) {
  if (password.size() > kMaxSessionPassword || (!password.empty() && password[0] == '-'))
    return false;
  for (const char c : password) {
    if (c <= ' ' || c > '~' || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

status_t CheckConnection(const PointConnection& connection, std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  if (connection.own.IsEmpty() || connection.own.zone <= 0) {
    *problem =
        "binkd needs the point's own address: fill in \"Your Fido\", for example 2:500/17.3.";
    return B_BAD_VALUE;
  }
  if (connection.node.IsEmpty() || connection.node.zone <= 0) {
    *problem = "Fill in \"Node address\": the address of the node you poll, for example 2:500/17.";
    return B_BAD_VALUE;
  }
  if (!IsHostText(connection.host)) {
    *problem = connection.host.empty()
                   ? std::string(
                         "Fill in \"Node host\": the name or address of your node's "
                         "system, for example node.example.org.")
                   : "\"" + connection.host +
                         "\" in \"Node host\" is not a host binkd can call.\nType it as your node "
                         "gave it: a name such as node.example.org or an address, with \":port\" "
                         "behind it when the node does not use binkp's port 24554.";
    return B_BAD_VALUE;
  }
  if (!IsSessionPasswordText(connection.password)) {
    *problem =
        "The \"Session password\" may hold letters, digits and punctuation, without blanks or "
        "quotes, and must not begin with \"-\"; at most 40 characters.";
    return B_BAD_VALUE;
  }
  const struct {
    const std::string* path;
    const char* label;
  } folders[] = {{&connection.inbound, "Inbound directory"},
                 {&connection.outbound, "Outbound directory"},
                 {&connection.programDir, "the program folder"}};
  for (const auto& folder : folders) {
    if (!IsQuotablePath(*folder.path)) {
      *problem = FolderProblem(*folder.path, folder.label);
      return B_BAD_VALUE;
    }
  }
  for (const ZoneOutbound& zone : connection.zoneOutbounds) {
    if (!IsQuotablePath(zone.directory)) {
      *problem = FolderProblem(zone.directory, "an outbound of a zone");
      return B_BAD_VALUE;
    }
  }
  problem->clear();
  return B_OK;
}

std::string BinkdConfigText(const PointConnection& c) {
  const std::string own = BinkdAddressText(c.own);
  const std::string node = BinkdAddressText(c.node);
  const std::string binkdDir = c.programDir + "/binkd";
  std::string text;
  text += std::string(kBinkdConfMarker) + " from its settings: saving them writes it again.\n";
  text +=
      "# To keep changes of your own, delete these first lines; Mobek Setup then asks before it\n"
      "# replaces the file. The session password is in it: keep the file readable by you only.\n";
  text += "\n# The point " + own + " of the node " + node + ", with Mobek's folders.\n";
  // Mobek writes the Binkley layout into its outbound, which binkd reads for the point's zone.
  text += "domain " + std::string(kDomain) + " " + QuotedPath(c.outbound) + " " +
          std::to_string(c.own.zone) + "\n";
  // A zone with an outbound of its own is a domain of its own, read there.
  for (const ZoneOutbound& zone : c.zoneOutbounds) {
    if (zone.zone == c.own.zone) continue;
    text += "domain zone" + std::to_string(zone.zone) + " " + QuotedPath(zone.directory) + " " +
            std::to_string(zone.zone) + "\n";
  }
  text += "address " + own + "@" + kDomain + "\n";
  text += "sysname " + Quoted(c.systemName, "Mobek point") + "\n";
  text += "sysop " + Quoted(c.sysop, "Point") + "\n";
  text += "location \"-\"\n";
  text += "nodeinfo 115200,TCP,BINKP\n";
  text += "inbound " + QuotedPath(c.inbound) + "\n";
  text += "inbound-nonsecure " + QuotedPath(binkdDir + "/unsecure") + "\n";
  text += "temp-inbound " + QuotedPath(binkdDir + "/partial") + "\n";
  text += "log " + QuotedPath(binkdDir + "/binkd.log") + "\n";
  text += "loglevel 4\n";
  text +=
      "# The log on the console too: the reader shows it while it polls (binkd -q keeps it "
      "quiet).\n";
  text += "conlog 4\n";
  text += "connect-timeout 1m\n";
  text +=
      "# A busy flag (.bsy) older than 12 hours is a crashed session's: binkd removes it, so a "
      "node\n# whose flag was left behind is called again.\n";
  text += "kill-old-bsy 43200\n";
  text += "\n# The node, its host and the session password it gave you.\n";
  text += "node " + node + "@" + kDomain + " " + c.host + " " +
          (c.password.empty() ? std::string("-") : c.password) + "\n";
  text +=
      "\n# After a session that brought packets or bundles (in either letter case), they are "
      "imported\n# at once.\n";
  text += "exec \"'" + c.programDir +
          "/mobek-exchange' import\" *.pkt *.PKT *.[mMtTwWfFsS][oOuUeEhHrRaA][0-9a-zA-Z]\n";
  return text;
}

BinkdConfState StateOfBinkdConf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? BinkdConfState::kMissing : BinkdConfState::kSomeoneElses;
  if (!S_ISREG(st.st_mode)) return BinkdConfState::kSomeoneElses;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return BinkdConfState::kSomeoneElses;
  const std::string marker = kBinkdConfMarker;
  std::string start(marker.size(), '\0');
  const ssize_t got = read(fd, start.data(), start.size());
  close(fd);
  return got == static_cast<ssize_t>(marker.size()) && start == marker
             ? BinkdConfState::kOurs
             : BinkdConfState::kSomeoneElses;
}

status_t WriteBinkdConf(const PointConnection& connection, bool replaceTheirs) {
  status_t status = CheckConnection(connection, nullptr);
  if (status != B_OK) return status;
  const std::string path = connection.programDir + "/" + kBinkdConfName;
  const BinkdConfState state = StateOfBinkdConf(path);
  if (state == BinkdConfState::kSomeoneElses && !replaceTheirs) return B_FILE_EXISTS;
  const std::string binkdDir = connection.programDir + "/binkd";
  for (const std::string& folder : {binkdDir, binkdDir + "/partial", binkdDir + "/unsecure"}) {
    status = MakePrivateFolder(folder);
    if (status != B_OK) return status;
  }
  // mkstemp makes the file readable by its owner only before a byte of the password is in it.
  std::string temporary = connection.programDir + "/.binkd.conf.XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return status_from_errno(errno);
  const bool written = WriteAll(fd, BinkdConfigText(connection)) && fsync(fd) == 0;
  const int error = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    return status_from_errno(error);
  }
  if (state == BinkdConfState::kSomeoneElses) {
    status = KeepOldCopy(path);
    if (status != B_OK) {
      unlink(temporary.c_str());
      return status;
    }
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const status_t failed = status_from_errno(errno);
    unlink(temporary.c_str());
    return failed;
  }
  return B_OK;
}
