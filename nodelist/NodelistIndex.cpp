#include "nodelist/NodelistIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/Crc32.h"
#include "nodelist/LittleEndian.h"
#include "store/CaseFold.h"
#include "store/StateFile.h"

using namespace nodelist_format;

const char* const NODELIST_INDEX_NAME = ".mobek-nodelist";

namespace {

int CompareAddresses(const FidoAddr& a, const FidoAddr& b) {
  for (const auto& [x, y] : {std::pair{a.zone, b.zone}, std::pair{a.net, b.net},
                             std::pair{a.node, b.node}, std::pair{a.point, b.point}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

std::string DescribeSources(const NodelistSources& sources) {
  std::string text;
  auto add = [&text](const char* kind, const SourceFile& file) {
    text += std::string(kind) + " " + std::to_string(file.size) + " " +
            std::to_string(file.modified) + " " + file.path + "\n";
  };
  for (const SourceFile& file : sources.nodelists) add("list", file);
  for (const SourceFile& file : sources.nodediffs) add("diff", file);
  for (const SourceFile& file : sources.pointlists) add("points", file);
  return text;
}

std::unique_ptr<NodelistIndex> NodelistIndex::FromBytes(std::string bytes) {
  if (bytes.size() < kHeaderBytes + 4 || std::memcmp(bytes.data(), kMagic, 4) != 0 ||
      Get32(bytes, 4) != kVersion)
    return nullptr;
  const size_t body = bytes.size() - 4;
  if (crc32_of(bytes.data(), body) != Get32(bytes, body)) return nullptr;
  const uint64_t entries = Get32(bytes, kEntryCountAt), names = Get32(bytes, kNameCountAt),
                 texts = Get32(bytes, kTextBytesAt), sources = Get32(bytes, kSourceBytesAt);
  const uint64_t need = kHeaderBytes + sources + entries * kEntryBytes + names * kNameBytes + texts;
  if (need != body) return nullptr;
  std::unique_ptr<NodelistIndex> index(new NodelistIndex());
  index->entryCount_ = entries;
  index->nameCount_ = names;
  index->entriesAt_ = kHeaderBytes + sources;
  index->namesAt_ = index->entriesAt_ + entries * kEntryBytes;
  index->textsAt_ = index->namesAt_ + names * kNameBytes;
  index->textBytes_ = texts;
  index->sources_ = bytes.substr(kHeaderBytes, sources);
  index->bytes_ = std::move(bytes);
  // Every text ends inside the block, so each offset below it gives a terminated text.
  if (texts == 0 || index->bytes_[index->textsAt_ + texts - 1] != '\0') return nullptr;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = index->entriesAt_ + i * kEntryBytes;
    for (size_t field : {kSystemAt, kPlaceAt, kSysopAt}) {
      if (Get32(index->bytes_, at + field) >= texts) return nullptr;
    }
    if (static_cast<uint8>(index->bytes_[at + kKindAt]) > static_cast<uint8>(NodeKind::kPoint))
      return nullptr;
    if (i > 0 && CompareAddresses(index->AddressAt(i - 1), index->AddressAt(i)) >= 0)
      return nullptr;
  }
  for (size_t i = 0; i < names; ++i) {
    const size_t at = index->namesAt_ + i * kNameBytes;
    if (Get32(index->bytes_, at) >= texts || Get32(index->bytes_, at + 4) >= entries)
      return nullptr;
    if (i > 0 && index->NameAt(i - 1) > index->NameAt(i)) return nullptr;
  }
  return index;
}

std::unique_ptr<NodelistIndex> NodelistIndex::Load(const std::string& path) {
  std::string bytes;
  if (LoadWholeFile(path, kMaxFileBytes, false, &bytes) != B_OK) return nullptr;
  return FromBytes(std::move(bytes));
}

std::shared_ptr<const NodelistIndex> NodelistIndex::Shared(const std::string& path) {
  struct Cached {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int64 size = -1;
    int64 modified = -1;
    std::shared_ptr<const NodelistIndex> index;
  };
  static std::mutex lock;
  static Cached cached;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  const int64 modified = static_cast<int64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::lock_guard<std::mutex> hold(lock);
  if (cached.path == path && cached.device == st.st_dev && cached.inode == st.st_ino &&
      cached.size == st.st_size && cached.modified == modified)
    return cached.index;
  cached = Cached{path, st.st_dev, st.st_ino, st.st_size, modified, Load(path)};
  return cached.index;
}

bool NodelistIndex::IsCurrent(const std::string& path, const NodelistSources& sources) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const std::string wanted = DescribeSources(sources);
  std::string head(kHeaderBytes + wanted.size(), '\0');
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  return got == static_cast<ssize_t>(head.size()) && std::memcmp(head.data(), kMagic, 4) == 0 &&
         Get32(head, 4) == kVersion && Get32(head, kSourceBytesAt) == wanted.size() &&
         head.compare(kHeaderBytes, wanted.size(), wanted) == 0;
}

FidoAddr NodelistIndex::AddressAt(size_t index) const {
  const size_t at = entriesAt_ + index * kEntryBytes;
  return FidoAddr{Get16(bytes_, at), Get16(bytes_, at + 2), Get16(bytes_, at + 4),
                  Get16(bytes_, at + 6)};
}

std::string_view NodelistIndex::TextAt(uint32 offset) const {
  return std::string_view(bytes_.data() + textsAt_ + offset);
}

std::string_view NodelistIndex::NameAt(size_t index) const {
  return TextAt(Get32(bytes_, namesAt_ + index * kNameBytes));
}

uint32 NodelistIndex::NameEntryAt(size_t index) const {
  return Get32(bytes_, namesAt_ + index * kNameBytes + 4);
}

NodeEntry NodelistIndex::EntryAt(size_t index) const {
  const size_t at = entriesAt_ + index * kEntryBytes;
  NodeEntry entry;
  entry.address = AddressAt(index);
  entry.kind = static_cast<NodeKind>(static_cast<uint8>(bytes_[at + kKindAt]));
  entry.system = TextAt(Get32(bytes_, at + kSystemAt));
  entry.place = TextAt(Get32(bytes_, at + kPlaceAt));
  entry.sysop = TextAt(Get32(bytes_, at + kSysopAt));
  return entry;
}

bool NodelistIndex::Find(const FidoAddr& address, NodeEntry* entry) const {
  size_t low = 0, high = entryCount_;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int order = CompareAddresses(AddressAt(middle), address);
    if (order == 0) {
      *entry = EntryAt(middle);
      return true;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return false;
}

std::vector<NodeEntry> NodelistIndex::SysopsStartingWith(std::string_view prefix,
                                                         size_t limit) const {
  std::vector<NodeEntry> found;
  const std::string key = FoldedText(prefix);
  if (key.empty()) return found;
  size_t low = 0, high = nameCount_;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (NameAt(middle) < key)
      low = middle + 1;
    else
      high = middle;
  }
  for (size_t i = low; i < nameCount_ && found.size() < limit && StartsWithFolded(NameAt(i), key);
       ++i)
    found.push_back(EntryAt(NameEntryAt(i)));
  return found;
}
