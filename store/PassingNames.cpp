#include "store/PassingNames.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Statable.h"

namespace {

constexpr char kPrefix[] = ".mobek-";

// Names in use by this process and the directories already swept, behind one mutex: a name is
// checked and removed under it, so a sweep never takes a file that a save has just begun.
struct Registry {
  std::mutex mutex;
  std::set<std::string> inUse;
  std::set<std::tuple<dev_t, ino_t, std::string>> swept;
  unsigned long next = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives savers still ending at exit
  return *registry;
}

bool ProcessRuns(long pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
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
  // A copy of its own, so that the caller's read position stays where it is.
  BDirectory walk(dir);
  std::vector<std::string> stale;
  const long self = static_cast<long>(getpid());
  entry_ref ref;
  while (walk.GetNextRef(&ref) == B_OK) {
    long pid = 0;
    if (!IsPassingName(ref.name.c_str(), &pid)) continue;
    if (pid == self || !ProcessRuns(pid)) stale.push_back(ref.name);
  }
  for (const std::string& name : stale) {
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (registry.inUse.count(name) == 0) BEntry(&walk, name.c_str()).Remove();
  }
}
