#include "store/PassingNames.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "app/ProcessState.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Statable.h"

namespace {

constexpr char kPrefix[] = ".mobek-";

// The marks on a directory: one per process with passing files in it, and the sign that it was
// walked once for the leftovers of the time before marks.
constexpr char kMarkPrefix[] = "user.mobek.passing.";
constexpr char kSweptMark[] = "user.mobek.swept";

// Names in use by this process, its passing files per directory and the directories already
// swept, behind one mutex: a name is checked and removed under it, so a sweep never takes a
// file that a save has just begun.
struct Registry {
  std::mutex mutex;
  std::set<std::string> inUse;
  std::set<std::tuple<dev_t, ino_t, std::string>> swept;
  std::map<std::pair<dev_t, ino_t>, int> passingFiles;  // per marked directory
  unsigned long next = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives savers still ending at exit
  return *registry;
}

std::string OwnMark() {
  return kMarkPrefix + std::to_string(static_cast<long>(getpid()));
}

// The directory's own descriptor for its marks, links not followed; -1 when it cannot be had.
int OpenForMarks(const BDirectory& dir) {
  if (dir.Path() == nullptr) return -1;
  return open(dir.Path(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool NodeOf(const BDirectory& dir, std::pair<dev_t, ino_t>* node) {
  struct stat st;
  if (dir.GetStat(&st) != B_OK) return false;
  *node = {st.st_dev, st.st_ino};
  return true;
}

// The processes that marked the directory, and whether it was walked before.
bool ReadMarks(int fd, std::vector<long>* pids, bool* swept) {
  std::vector<char> names(1024);
  for (;;) {
    const ssize_t length = flistxattr(fd, names.data(), names.size());
    if (length >= 0) {
      names.resize(static_cast<size_t>(length));
      break;
    }
    if (errno != ERANGE || names.size() > (1u << 20)) return false;
    names.resize(names.size() * 4);
  }
  *swept = false;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const size_t length = strnlen(name, names.size() - at);
    if (std::strcmp(name, kSweptMark) == 0) *swept = true;
    if (std::strncmp(name, kMarkPrefix, sizeof kMarkPrefix - 1) == 0) {
      char* end = nullptr;
      const long pid = std::strtol(name + sizeof kMarkPrefix - 1, &end, 10);
      if (end != nullptr && *end == '\0' && pid > 0) pids->push_back(pid);
    }
    at += length + 1;
  }
  return true;
}

}  // namespace

std::string TakePassingName() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  char name[48];
  std::snprintf(name, sizeof name, "%s%ld-%lu", kPrefix, static_cast<long>(getpid()),
                registry.next++);
  registry.inUse.insert(name);
  return name;
}

void ReleasePassingName(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  registry.inUse.erase(name);
}

bool IsPassingName(const char* name, long* pid) {
  if (name == nullptr || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* digits = name + sizeof kPrefix - 1;
  if (*digits < '0' || *digits > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long id = std::strtol(digits, &end, 10);
  if (errno != 0 || id <= 0 || *end != '-' || end[1] < '0' || end[1] > '9') return false;
  const char* serial = end + 1;
  while (*serial >= '0' && *serial <= '9') serial++;
  if (*serial != '\0') return false;
  if (pid != nullptr) *pid = id;
  return true;
}

void NotePassingFileIn(const BDirectory& dir) {
  std::pair<dev_t, ino_t> node;
  if (!NodeOf(dir, &node)) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  if (registry.passingFiles[node]++ > 0) return;
  // Set before the file exists, so no crash leaves a passing file without its mark.
  const int fd = OpenForMarks(dir);
  if (fd < 0) return;
  fsetxattr(fd, OwnMark().c_str(), "", 0, 0);
  close(fd);
}

void NotePassingFileGone(const BDirectory& dir) {
  std::pair<dev_t, ino_t> node;
  if (!NodeOf(dir, &node)) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  const auto found = registry.passingFiles.find(node);
  if (found == registry.passingFiles.end() || --found->second > 0) return;
  registry.passingFiles.erase(found);
  const int fd = OpenForMarks(dir);
  if (fd < 0) return;
  fremovexattr(fd, OwnMark().c_str());
  close(fd);
}

void RemoveStalePassingFiles(const BDirectory& dir, const node_ref* known) {
  if (dir.Path() == nullptr) return;
  node_ref node;
  if (known != nullptr) {
    node = *known;
  } else {
    struct stat st;
    if (dir.GetStat(&st) != B_OK) return;
    node.device = st.st_dev;
    node.node = st.st_ino;
  }
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (!registry.swept.emplace(node.device, node.node, dir.Path()).second) return;
  }
  const long self = static_cast<long>(getpid());
  // The marks tell which processes may have left files; only a gone one's make a walk worth it.
  const int marksFd = OpenForMarks(dir);
  std::vector<long> marked;
  bool swept = false;
  const bool haveMarks = marksFd >= 0 && ReadMarks(marksFd, &marked, &swept);
  std::set<long> gone;
  {
    std::lock_guard<std::mutex> guard(registry.mutex);
    const bool ownInUse = registry.passingFiles.count({node.device, node.node}) != 0;
    for (const long pid : marked) {
      if (pid == self ? !ownInUse : !ProcessRuns(pid)) gone.insert(pid);
    }
  }
  if (haveMarks && swept && gone.empty()) {
    close(marksFd);
    return;
  }
  // A copy of its own, so that the caller's read position stays where it is.
  BDirectory walk(dir);
  std::vector<std::string> stale;
  entry_ref ref;
  while (walk.GetNextRef(&ref) == B_OK) {
    long pid = 0;
    if (!IsPassingName(ref.name.c_str(), &pid)) continue;
    // Once walked, only the files of a marked process that is gone are leftovers.
    if (haveMarks && swept ? gone.count(pid) != 0 : pid == self || !ProcessRuns(pid)) {
      stale.push_back(ref.name);
    }
  }
  for (const std::string& name : stale) {
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (registry.inUse.count(name) == 0) BEntry(&walk, name.c_str()).Remove();
  }
  if (marksFd < 0) return;
  for (const long pid : gone) {
    fremovexattr(marksFd, (kMarkPrefix + std::to_string(pid)).c_str());
  }
  if (!swept) fsetxattr(marksFd, kSweptMark, "", 0, 0);
  close(marksFd);
}
