#include "storage/IndexWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/AttrRecord.h"
#include "storage/StorageDefs.h"
#include "storage/Xattr.h"

namespace storage_detail {

namespace {

constexpr int kMaxTreeDepth = 64;
// Progress is told every this many entries: often enough for a status line, rarely enough to
// cost nothing.
constexpr int64 kProgressEvery = 4096;
// File systems whose listings may give another inode number than the file's own status.
constexpr long kOverlayMagic = 0x794c7630;
constexpr long kFuseMagic = 0x65735546;

// Reads one extended attribute by path into `buffer` (kept between calls, so the walk does not
// allocate per file). 0 on success; otherwise the errno value.
int ReadPathXattr(const std::string& path, const char* name, std::string* buffer) {
  if (buffer->size() < 4096) buffer->resize(4096);
  for (int attempt = 0; attempt < 4; attempt++) {
    const ssize_t n = lgetxattr(path.c_str(), name, buffer->data(), buffer->size());
    if (n >= 0) {
      buffer->resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;
    const ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return errno;
    buffer->resize(static_cast<size_t>(size) + 1);
  }
  return ERANGE;
}

bool IsAbsent(int error) {
  return error == ENODATA || error == ENOTSUP;
}

struct Folder {
  std::string rel;
  int depth;
};

class Walker {
 public:
  Walker(const std::string& root, const std::vector<std::string>& names,
         const IndexProgress& progress, TreeWalk* walk)
      : root_(root), progress_(progress), walk_(walk) {
    for (const std::string& name : names) {
      if (name == B_MIME_TYPE_ATTR) {
        typeIndexed_ = true;
      } else {
        recordNames_.push_back(name);
      }
    }
  }

  status_t Run() {
    struct stat st;
    if (stat(root_.c_str(), &st) != 0) return status_from_errno(errno);
    if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
    device_ = st.st_dev;
    struct statfs fs;
    trustListedInodes_ =
        statfs(root_.c_str(), &fs) != 0 || (fs.f_type != kOverlayMagic && fs.f_type != kFuseMagic);
    std::vector<Folder> folders{{"", 0}};
    while (!folders.empty()) {
      const Folder folder = std::move(folders.back());
      folders.pop_back();
      const status_t status = ListFolder(folder, &folders);
      if (status != B_OK) return status;
    }
    if (progress_ && !progress_(walk_->entries)) return B_CANCELED;
    return B_OK;
  }

 private:
  status_t ListFolder(const Folder& folder, std::vector<Folder>* folders) {
    const std::string dirPath = folder.rel.empty() ? root_ : root_ + "/" + folder.rel;
    const int dirFd = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return B_OK;  // unreadable or gone: nothing of it can be indexed
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
      close(dirFd);
      return B_OK;
    }
    status_t status = B_OK;
    while (const struct dirent* d = readdir(dir)) {
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0 ||
          IsIndexFileName(d->d_name))
        continue;
      bool isDir = d->d_type == DT_DIR;
      ino_t inode = d->d_ino;
      if (d->d_type == DT_DIR || d->d_type == DT_UNKNOWN || !trustListedInodes_) {
        // A folder may be another file system's mount point; the listing cannot tell.
        struct stat st;
        if (d->d_type != DT_REG && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) continue;
        if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device_)
          continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        isDir = S_ISDIR(st.st_mode);
        inode = st.st_ino;
      } else if (d->d_type != DT_REG) {
        continue;
      }
      const std::string rel =
          folder.rel.empty() ? std::string(d->d_name) : folder.rel + "/" + d->d_name;
      ReadEntry(dirPath + "/" + d->d_name, rel, inode);
      if (isDir && folder.depth < kMaxTreeDepth) folders->push_back({rel, folder.depth + 1});
      if (++walk_->entries % kProgressEvery == 0 && progress_ && !progress_(walk_->entries)) {
        status = B_CANCELED;
        break;
      }
    }
    closedir(dir);
    return status;
  }

  void ReadEntry(const std::string& path, const std::string& rel, ino_t inode) {
    if (!recordNames_.empty()) {
      const int error = ReadPathXattr(path, AttrRecord::kXattrName, &record_);
      if (error == 0 && AttrRecord::Check(record_.data(), record_.size()) == B_OK) {
        for (const std::string& name : recordNames_) {
          type_code type = 0;
          std::string_view value;
          if (AttrRecord::FindChecked(record_.data(), record_.size(), name, &type, &value))
            AddRow(name, inode, rel, type, value);
        }
      }
    }
    if (typeIndexed_) {
      // The type is read as nodes read it: the desktop's attribute first, else the record's.
      const int error = ReadPathXattr(path, kMimeXattr, &mime_);
      if (error == 0) {
        mime_.push_back('\0');
        AddRow(B_MIME_TYPE_ATTR, inode, rel, B_MIME_TYPE, mime_);
      } else if (IsAbsent(error)) {
        const int recordError = ReadPathXattr(path, AttrRecord::kXattrName, &record_);
        type_code type = 0;
        std::string_view value;
        if (recordError == 0 && AttrRecord::Check(record_.data(), record_.size()) == B_OK &&
            AttrRecord::FindChecked(record_.data(), record_.size(), B_MIME_TYPE_ATTR, &type,
                                    &value))
          AddRow(B_MIME_TYPE_ATTR, inode, rel, type, value);
      }
    }
  }

  void AddRow(const std::string& name, ino_t inode, const std::string& rel, type_code type,
              std::string_view value) {
    IndexStore::PendingRow row;
    row.name = name;
    row.device = device_;
    row.inode = inode;
    row.path = rel;
    row.present = true;
    row.value = ComparableValue(type, std::string(value));
    walk_->rows.push_back(std::move(row));
  }

  const std::string& root_;
  const IndexProgress& progress_;
  TreeWalk* walk_;
  std::vector<std::string> recordNames_;
  bool typeIndexed_ = false;
  dev_t device_ = 0;
  bool trustListedInodes_ = true;
  std::string record_;
  std::string mime_;
};

}  // namespace

status_t WalkIndexedTree(const std::string& root, const std::vector<std::string>& names,
                         const IndexProgress& progress, TreeWalk* walk) {
  *walk = TreeWalk();
  return Walker(root, names, progress, walk).Run();
}

}  // namespace storage_detail
