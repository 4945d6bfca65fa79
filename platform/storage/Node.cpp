#include "storage/Node.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/AttrRecord.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/Xattr.h"

using storage_detail::JoinPath;
using storage_detail::kMimeXattr;
using storage_detail::NormalizePath;
using storage_detail::ReadXattr;
using storage_detail::RemoveXattr;
using storage_detail::WriteXattr;

namespace {

bool IsTypeAttr(const char* name) {
  return std::strcmp(name, B_MIME_TYPE_ATTR) == 0;
}

// A type attribute that desktop tools can read too: MIME text with its NUL and no other NUL.
bool IsPlainMimeValue(type_code type, const void* buffer, size_t length) {
  if (type != B_MIME_TYPE || length < 2) return false;
  const char* bytes = static_cast<const char*>(buffer);
  return bytes[length - 1] == '\0' && std::memchr(bytes, '\0', length - 1) == nullptr;
}

bool IsValidAttrName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  return std::strlen(name) < static_cast<size_t>(B_ATTR_NAME_LENGTH);
}

}  // namespace

struct BNode::AttrCache {
  AttrRecord record;
  std::string raw;      // the bytes `record` was decoded from
  std::string scratch;  // the bytes just read, compared with `raw` before decoding again
  bool recordLoaded = false;
  status_t recordStatus = B_OK;
  // Reading attributes looks them up in `raw`, which was checked; the record is decoded only
  // for changes and listings, which most reads never need.
  bool decoded = true;
  AttrRecord& Record() {
    if (!decoded) {
      record.Decode(raw.data(), raw.size());
      decoded = true;
    }
    return record;
  }
  // The entry `name` of a loaded record, without decoding it.
  bool Lookup(const char* name, type_code* type, std::string_view* value) const {
    if (!decoded) return AttrRecord::FindChecked(raw.data(), raw.size(), name, type, value);
    const AttrRecord::Entry* entry = record.Find(name);
    if (entry == nullptr) return false;
    *type = entry->type;
    *value = entry->value;
    return true;
  }
  bool recordDirty = false;
  // The record changes not yet on the file, replayed onto the file's current record when they
  // are written, so that writers of other attributes of the same file lose nothing.
  struct RecordOp {
    bool remove;
    std::string name;
    type_code type;
    std::string value;
  };
  std::vector<RecordOp> ops;
  // Notes that `name` left the record, so that the flush takes it out of the file's record too.
  void NoteRecordRemoval(const char* name) {
    recordDirty = true;
    raw.clear();
    ops.push_back({true, name, 0, {}});
  }
  std::string mime;  // without its NUL
  bool hasMime = false;
  bool mimeLoaded = false;
  bool mimeDirty = false;
  bool knownEmpty = false;           // a file we created: nothing to read before the first write
  std::vector<std::string> changed;  // names written or removed since the index last heard
  status_t indexStatus = B_OK;       // how the index took the last change it heard of
  std::vector<std::string> iterNames;
  bool iterLoaded = false;
};

BNode::BNode() = default;

BNode::BNode(const entry_ref* ref) {
  SetTo(ref);
}

BNode::BNode(const BEntry* entry) {
  SetTo(entry);
}

BNode::BNode(const char* path) {
  SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path) {
  SetTo(dir, path);
}

BNode::~BNode() {
  Unset();
}

status_t BNode::InitCheck() const {
  return status_;
}

status_t BNode::SetTo(const entry_ref* ref) {
  Unset();
  BEntry entry(ref);
  if (entry.InitCheck() != B_OK) return status_ = entry.InitCheck();
  return SetTo(&entry);
}

status_t BNode::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return status_ = B_BAD_VALUE;
  if (entry->InitCheck() != B_OK) return status_ = entry->InitCheck();
  // An entry is the link itself, so its node is too.
  return OpenPath(entry->fullPath_.c_str(), O_RDONLY | O_NOFOLLOW);
}

status_t BNode::SetTo(const char* path) {
  Unset();
  if (path == nullptr || path[0] == '\0') return status_ = B_BAD_VALUE;
  return OpenPath(NormalizePath(path).c_str(), O_RDONLY);
}

status_t BNode::SetTo(const BDirectory* dir, const char* path) {
  Unset();
  if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK ||
      static_cast<const BNode*>(dir)->path_.empty())
    return status_ = B_BAD_VALUE;
  return OpenPath(JoinPath(static_cast<const BNode*>(dir)->path_, path).c_str(), O_RDONLY);
}

void BNode::Unset() {
  if (fd_ >= 0) {
    if (batchDepth_ > 0) FlushAttrs();
    close(fd_);
  }
  fd_ = -1;
  pathOnly_ = false;
  path_.clear();
  status_ = B_NO_INIT;
  delete attrs_;
  attrs_ = nullptr;
  attrCursor_ = 0;
  batchDepth_ = 0;
}

status_t BNode::OpenPath(const char* path, int flags) {
  if (path == nullptr || path[0] == '\0') return status_ = B_BAD_VALUE;
  // Non-blocking, so that a FIFO planted where a file is expected cannot hang the opener.
  int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  bool pathOnly = false;
  if (fd < 0 && (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT) &&
      (errno == EACCES || errno == ELOOP || errno == ENXIO)) {
    // No read permission, a link, or a socket: the node can still be looked at.
    fd = open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
    pathOnly = true;
  }
  if (fd < 0) return status_ = status_from_errno(errno);
  fd_ = fd;
  pathOnly_ = pathOnly;
  path_ = path;
  return status_ = B_OK;
}

status_t BNode::AdoptFd(int fd, std::string path) {
  Unset();
  if (fd < 0) return status_ = B_BAD_VALUE;
  fd_ = fd;
  path_ = std::move(path);
  return status_ = B_OK;
}

void BNode::ForgetAttrChanges() {
  if (attrs_ != nullptr) attrs_->changed.clear();
}

std::vector<std::string> BNode::ChangedAttrNames() const {
  return attrs_ != nullptr ? attrs_->changed : std::vector<std::string>();
}

void BNode::SetIndexStatus(status_t status) {
  Cache()->indexStatus = status;
}

void BNode::SetAttrsKnownEmpty() {
  Cache()->knownEmpty = true;
}

BNode::AttrCache* BNode::Cache() const {
  if (attrs_ == nullptr) attrs_ = new AttrCache;
  return attrs_;
}

// Outside a batch each access starts from the file as it is now.
void BNode::StartAccess() const {
  AttrCache* cache = Cache();
  if (batchDepth_ > 0) return;
  cache->recordLoaded = false;
  cache->mimeLoaded = false;
}

status_t BNode::LoadRecord() const {
  AttrCache* cache = Cache();
  if (cache->recordLoaded) return cache->recordStatus;
  cache->recordLoaded = true;
  if (cache->knownEmpty) {
    cache->record.Clear();
    cache->raw.clear();
    cache->decoded = true;
    return cache->recordStatus = B_OK;
  }
  const status_t status = ReadXattr(fd_, pathOnly_, AttrRecord::kXattrName, &cache->scratch);
  if (status == B_OK) {
    // Reading several attributes in a row mostly finds the record as it was: checking it once
    // is enough.
    if (cache->recordStatus == B_OK && !cache->raw.empty() && cache->scratch == cache->raw)
      return B_OK;
    cache->raw.swap(cache->scratch);
    cache->recordStatus = AttrRecord::Check(cache->raw.data(), cache->raw.size());
    cache->decoded = false;
    if (cache->recordStatus != B_OK) {
      cache->raw.clear();
      cache->record.Clear();
      cache->decoded = true;
    }
    return cache->recordStatus;
  }
  cache->record.Clear();
  cache->raw.clear();
  cache->decoded = true;
  return cache->recordStatus = status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

status_t BNode::LoadMime() const {
  AttrCache* cache = Cache();
  if (cache->mimeLoaded) return B_OK;
  cache->mime.clear();
  cache->hasMime = false;
  if (!cache->knownEmpty) {
    const status_t status = ReadXattr(fd_, pathOnly_, kMimeXattr, &cache->mime);
    if (status == B_OK) {
      cache->hasMime = true;
    } else if (status != B_ENTRY_NOT_FOUND) {
      cache->mime.clear();
      return status;
    }
  }
  cache->mimeLoaded = true;
  return B_OK;
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length) {
  if (status_ != B_OK) return B_NO_INIT;
  if (!IsValidAttrName(name) || offset != 0 || (buffer == nullptr && length > 0))
    return B_BAD_VALUE;
  if (length > AttrRecord::kMaxRecordSize) return B_BAD_VALUE;
  StartAccess();
  AttrCache* cache = Cache();
  const std::string_view value(static_cast<const char*>(buffer), length);

  if (IsTypeAttr(name) && IsPlainMimeValue(type, buffer, length)) {
    cache->mime.assign(value.substr(0, length - 1));
    cache->hasMime = true;
    cache->mimeLoaded = true;
    cache->mimeDirty = true;
    // A type written earlier in another form must not linger in the record.
    if (LoadRecord() == B_OK && cache->Record().Remove(name)) {
      cache->NoteRecordRemoval(name);
    }
  } else {
    const status_t status = LoadRecord();
    if (status != B_OK) return status;
    const AttrRecord::Entry* old = cache->Record().Find(name);
    const size_t oldSize =
        old ? AttrRecord::kEntryHeaderSize + old->name.size() + old->value.size() : 0;
    const size_t newSize = cache->Record().EncodedSize() - oldSize + AttrRecord::kEntryHeaderSize +
                           strlen(name) + length;
    if (newSize > AttrRecord::kMaxRecordSize) return B_BAD_VALUE;
    cache->Record().Set(name, type, value);
    cache->recordDirty = true;
    cache->raw.clear();
    // A file we just created is written as the node holds it; nothing needs replaying.
    if (!cache->knownEmpty) cache->ops.push_back({false, name, type, std::string(value)});
    if (IsTypeAttr(name) && LoadMime() == B_OK && cache->hasMime) {
      cache->hasMime = false;
      cache->mimeDirty = true;
    }
  }
  cache->changed.emplace_back(name);
  cache->iterLoaded = false;
  if (batchDepth_ == 0) {
    const status_t status = FlushAttrs();
    if (status != B_OK) return status;
  }
  return static_cast<ssize_t>(length);
}

ssize_t BNode::ReadAttr(const char* name, type_code /*type*/, off_t offset, void* buffer,
                        size_t length) const {
  if (status_ != B_OK) return B_NO_INIT;
  if (!IsValidAttrName(name) || offset != 0 || (buffer == nullptr && length > 0))
    return B_BAD_VALUE;
  StartAccess();
  AttrCache* cache = Cache();
  if (IsTypeAttr(name)) {
    const status_t status = LoadMime();
    if (status != B_OK) return status;
    if (cache->hasMime) {
      const size_t size = cache->mime.size() + 1;  // with its NUL
      const size_t copied = length < size ? length : size;
      if (copied > 0) std::memcpy(buffer, cache->mime.c_str(), copied);
      return static_cast<ssize_t>(copied);
    }
  }
  const status_t status = LoadRecord();
  if (status != B_OK) return status;
  type_code type = 0;
  std::string_view value;
  if (!cache->Lookup(name, &type, &value)) return B_ENTRY_NOT_FOUND;
  const size_t copied = length < value.size() ? length : value.size();
  if (copied > 0) std::memcpy(buffer, value.data(), copied);
  return static_cast<ssize_t>(copied);
}

status_t BNode::RemoveAttr(const char* name) {
  if (status_ != B_OK) return B_NO_INIT;
  if (!IsValidAttrName(name)) return B_BAD_VALUE;
  StartAccess();
  AttrCache* cache = Cache();
  // A batch is laid over the file as it is when the batch ends, so its removals count even for
  // attributes its snapshot lacked: another node may have written them meanwhile. A file we
  // just created has no other writers.
  const bool replayAlways = batchDepth_ > 0 && !cache->knownEmpty;
  bool removed = false;
  if (IsTypeAttr(name)) {
    const status_t status = LoadMime();
    if (status != B_OK) return status;
    if (cache->hasMime || replayAlways) {
      cache->hasMime = false;
      cache->mimeDirty = true;
      removed = true;
    }
    const status_t recordStatus = LoadRecord();
    if (recordStatus == B_OK && (cache->Record().Remove(name) || replayAlways)) {
      cache->NoteRecordRemoval(name);
      removed = true;
    } else if (recordStatus != B_OK && !removed) {
      return recordStatus;
    }
  } else {
    const status_t status = LoadRecord();
    if (status != B_OK) return status;
    if (cache->Record().Remove(name) || replayAlways) {
      cache->NoteRecordRemoval(name);
      removed = true;
    }
  }
  if (!removed) return B_OK;
  cache->changed.emplace_back(name);
  cache->iterLoaded = false;
  return batchDepth_ == 0 ? FlushAttrs() : B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
  if (status_ != B_OK) return B_NO_INIT;
  if (!IsValidAttrName(name) || info == nullptr) return B_BAD_VALUE;
  StartAccess();
  AttrCache* cache = Cache();
  if (IsTypeAttr(name)) {
    const status_t status = LoadMime();
    if (status != B_OK) return status;
    if (cache->hasMime) {
      info->type = B_MIME_TYPE;
      info->size = static_cast<off_t>(cache->mime.size() + 1);
      return B_OK;
    }
  }
  const status_t status = LoadRecord();
  if (status != B_OK) return status;
  std::string_view value;
  if (!cache->Lookup(name, &info->type, &value)) return B_ENTRY_NOT_FOUND;
  info->size = static_cast<off_t>(value.size());
  return B_OK;
}

status_t BNode::GetNextAttrName(char* buffer) {
  if (buffer == nullptr) return B_BAD_VALUE;
  buffer[0] = '\0';
  if (status_ != B_OK) return B_NO_INIT;
  AttrCache* cache = Cache();
  if (!cache->iterLoaded) {
    std::vector<std::string> names;
    const status_t status = GetAttrNames(&names);
    if (status != B_OK) return status;
    cache->iterNames = std::move(names);
    cache->iterLoaded = true;
  }
  if (attrCursor_ >= cache->iterNames.size()) return B_ENTRY_NOT_FOUND;
  std::snprintf(buffer, B_ATTR_NAME_LENGTH, "%s", cache->iterNames[attrCursor_++].c_str());
  return B_OK;
}

status_t BNode::RewindAttrs() {
  if (status_ != B_OK) return B_NO_INIT;
  Cache()->iterLoaded = false;
  attrCursor_ = 0;
  return B_OK;
}

status_t BNode::GetAttrNames(std::vector<std::string>* names) const {
  if (names == nullptr) return B_BAD_VALUE;
  names->clear();
  if (status_ != B_OK) return B_NO_INIT;
  StartAccess();
  AttrCache* cache = Cache();
  status_t status = LoadMime();
  if (status != B_OK) return status;
  status = LoadRecord();
  if (status != B_OK) return status;
  if (cache->hasMime) names->emplace_back(B_MIME_TYPE_ATTR);
  for (const AttrRecord::Entry& entry : cache->Record().Entries()) names->push_back(entry.name);
  return B_OK;
}

void BNode::BeginAttrBatch() {
  if (batchDepth_++ > 0) return;
  AttrCache* cache = Cache();
  cache->recordLoaded = false;
  cache->mimeLoaded = false;
}

status_t BNode::EndAttrBatch() {
  if (batchDepth_ == 0) return B_OK;
  if (--batchDepth_ > 0) return B_OK;
  return FlushAttrs();
}

status_t BNode::FlushAttrs() {
  if (fd_ < 0 || attrs_ == nullptr) return B_OK;
  AttrCache* cache = attrs_;
  // The index hears of the change before it reaches the file (see IndexedAttrChange).
  const bool tellIndex = !path_.empty() && !cache->changed.empty();
  std::unique_ptr<storage_detail::IndexedAttrChange> index;
  auto startIndex = [&](const AttrRecord* record) {
    if (tellIndex && index == nullptr) {
      index = std::make_unique<storage_detail::IndexedAttrChange>(
          path_, fd_, pathOnly_, cache->changed, record, cache->mimeDirty,
          cache->hasMime ? &cache->mime : nullptr);
    }
  };
  status_t result = B_OK;
  if (cache->recordDirty) {
    AttrRecord merged;
    status_t status = B_OK;
    bool locked = false;
    bool anyChange = true;
    std::string encoded;
    if (cache->knownEmpty) {
      merged = cache->Record();  // nobody else has seen the file yet
      // Except a query that found its row, written first below: it waits for the write.
      locked = !path_.empty() && !pathOnly_ && flock(fd_, LOCK_EX) == 0;
    } else {
      // Read, change and write under the file's lock: other nodes (threads or programs)
      // writing other attributes of this file at the same moment lose nothing.
      locked = !pathOnly_ && flock(fd_, LOCK_EX) == 0;
      status = ReadXattr(fd_, pathOnly_, AttrRecord::kXattrName, &encoded);
      if (status == B_OK) {
        status = merged.Decode(encoded.data(), encoded.size());
      } else if (status == B_ENTRY_NOT_FOUND) {
        encoded.clear();
        status = B_OK;
      }
      if (status == B_OK) {
        anyChange = false;
        for (const AttrCache::RecordOp& op : cache->ops) {
          if (op.remove) {
            anyChange |= merged.Remove(op.name);
          } else {
            merged.Set(op.name, op.type, op.value);
            anyChange = true;
          }
        }
      }
    }
    // Removals of attributes that nobody holds leave the file as it is.
    if (status == B_OK && anyChange) {
      startIndex(&merged);
      encoded.clear();
      if (!merged.IsEmpty()) encoded = merged.Encode();
      status = encoded.empty() ? RemoveXattr(fd_, pathOnly_, AttrRecord::kXattrName)
                               : WriteXattr(fd_, pathOnly_, AttrRecord::kXattrName, encoded);
    }
    if (locked) flock(fd_, LOCK_UN);
    if (status == B_OK) {
      cache->record = std::move(merged);
      cache->decoded = true;
      cache->raw.swap(encoded);
      cache->recordStatus = B_OK;
    } else {
      // What is on the file is unknown now; the next access reads it again.
      cache->recordLoaded = false;
      cache->raw.clear();
      result = status;
    }
    cache->ops.clear();
    cache->recordDirty = false;
  }
  if (cache->mimeDirty) {
    startIndex(nullptr);
    const status_t status = cache->hasMime ? WriteXattr(fd_, pathOnly_, kMimeXattr, cache->mime)
                                           : RemoveXattr(fd_, pathOnly_, kMimeXattr);
    if (status != B_OK) {
      cache->mimeLoaded = false;
      if (result == B_OK) result = status;
    }
    cache->mimeDirty = false;
  }
  cache->knownEmpty = false;
  if (tellIndex) {
    // A bad index must not stop the write: its failure is kept apart for those who ask, and
    // the index walks the tree again before its next answer.
    if (index != nullptr) {
      const status_t indexed = index->Done(result == B_OK);
      if (result == B_OK) cache->indexStatus = indexed;
    }
    cache->changed.clear();
  }
  return result;
}

status_t BNode::IndexStatus() const {
  return attrs_ != nullptr ? attrs_->indexStatus : B_OK;
}

status_t BNode::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  return fstat(fd_, st) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::SetModificationTime(time_t mtime) {
  if (status_ != B_OK) return B_NO_INIT;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mtime;
  times[1].tv_nsec = 0;
  const int result = pathOnly_
                         ? utimensat(AT_FDCWD, storage_detail::ProcFdPath(fd_).c_str(), times, 0)
                         : futimens(fd_, times);
  return result == 0 ? B_OK : status_from_errno(errno);
}

int BNode::Dup() const {
  if (status_ != B_OK) return B_NO_INIT;
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? fd : status_from_errno(errno);
}

status_t BNode::Sync() {
  if (status_ != B_OK) return B_NO_INIT;
  if (pathOnly_) return B_NOT_ALLOWED;
  return fsync(fd_) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::StartWriteBack() {
  if (status_ != B_OK) return B_NO_INIT;
  if (pathOnly_) return B_NOT_ALLOWED;
  return sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 ? B_OK : status_from_errno(errno);
}
