#include "store/AreaDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "storage/Directory.h"
#include "store/MailStore.h"

namespace {

// One thread's open area directories in one mail directory.
struct AreaDirectoryCache {
  struct Area {
    std::unique_ptr<BDirectory> dir;
    node_ref node;
  };
  // Enough for every area a point reads; past it the cache starts again rather than hold
  // descriptors without end.
  static constexpr size_t kMaxAreas = 64;
  std::string mailDirPath;
  std::unordered_map<std::string, Area> areas;
};

thread_local AreaDirectoryCache cache;

status_t NodeOf(const BDirectory& dir, node_ref* node) {
  struct stat st;
  const status_t status = dir.GetStat(&st);
  if (status != B_OK) return status;
  node->device = st.st_dev;
  node->node = st.st_ino;
  return B_OK;
}

}  // namespace

status_t OpenAreaDirectory(const char* name, bool create, BDirectory* dir) {
  if (MailDir == nullptr || MailDir->Path() == nullptr) return B_NO_INIT;
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return B_BAD_VALUE;
  // Two rounds: a directory that another thread created between our look-up and our creation
  // is found by the second look-up.
  status_t status = B_ERROR;
  for (int round = 0; round < 2; ++round) {
    struct stat st;
    const status_t found = MailDir->GetStatFor(name, &st);
    if (found == B_OK) {
      // A file or a link of that name is no area; saying so keeps it apart from a duplicate.
      if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
      status = dir->SetTo(MailDir, name);
      if (status == B_OK || !create) return status;
    } else if (!create) {
      return found;
    }
    status = MailDir->CreateDirectory(name, dir);
    if (status != B_FILE_EXISTS) return status;
  }
  return status;
}

status_t UseAreaDirectory(const char* name, bool create, BDirectory** dir, node_ref* node) {
  if (dir == nullptr) return B_BAD_VALUE;
  *dir = nullptr;
  if (MailDir == nullptr || MailDir->Path() == nullptr) return B_NO_INIT;
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return B_BAD_VALUE;
  if (cache.mailDirPath != MailDir->Path()) {
    cache.areas.clear();
    cache.mailDirPath = MailDir->Path();
  }

  auto found = cache.areas.find(name);
  if (found != cache.areas.end()) {
    // The open directory still counts only while the name leads to it: its inode cannot be
    // taken by another directory while we hold it open, so equal numbers mean the same one.
    struct stat st;
    if (MailDir->GetStatFor(name, &st) == B_OK && S_ISDIR(st.st_mode) &&
        st.st_dev == found->second.node.device && st.st_ino == found->second.node.node) {
      *dir = found->second.dir.get();
      if (node != nullptr) *node = found->second.node;
      return B_OK;
    }
    cache.areas.erase(found);
  }

  auto opened = std::make_unique<BDirectory>();
  status_t status = OpenAreaDirectory(name, create, opened.get());
  if (status != B_OK) return status;
  node_ref openedNode;
  status = NodeOf(*opened, &openedNode);
  if (status != B_OK) return status;
  if (cache.areas.size() >= AreaDirectoryCache::kMaxAreas) cache.areas.clear();
  AreaDirectoryCache::Area& area = cache.areas[name];
  area.dir = std::move(opened);
  area.node = openedNode;
  *dir = area.dir.get();
  if (node != nullptr) *node = openedNode;
  return B_OK;
}
