#pragma once
// NodelistIndex: the compiled nodelist that lookups read, one file beside the store
// (".mobek-nodelist" in the mail directory), written whole by the compiler (NodelistCompiler.h)
// and read whole here: systems sorted by address, sysop names sorted by their folded text, the
// texts, the sources it was made from, and a CRC-32 over all of it. Every count and offset is
// checked when the file is read, so a damaged file reads as no index.
//
// Layout, little-endian: "MBKN", version, entry count, name count, text bytes, source bytes;
// the sources (one line each: size, modification time, path); the entries (24 bytes: zone, net,
// node, point, kind, three pad bytes, offsets of system, place and sysop in the texts); the names
// (8 bytes: offset of the folded name, entry index); the texts, each ending in NUL; the CRC-32.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/NodeEntry.h"
#include "nodelist/NodelistSources.h"

extern const char* const NODELIST_INDEX_NAME;  // ".mobek-nodelist"

namespace nodelist_format {
constexpr char kMagic[4] = {'M', 'B', 'K', 'N'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderBytes = 24;
constexpr size_t kEntryBytes = 24;
constexpr size_t kNameBytes = 8;
// Offsets in the header and in one entry.
constexpr size_t kEntryCountAt = 8, kNameCountAt = 12, kTextBytesAt = 16, kSourceBytesAt = 20;
constexpr size_t kKindAt = 8, kSystemAt = 12, kPlaceAt = 16, kSysopAt = 20;
// A nodelist of the whole world is a few MiB; a larger file is not one of ours.
constexpr size_t kMaxFileBytes = size_t{256} << 20;
}  // namespace nodelist_format

// The sources' lines as the index keeps them.
std::string DescribeSources(const NodelistSources& sources);

class NodelistIndex {
 public:
  // Reads an index from its bytes; null when they are no sound index.
  static std::unique_ptr<NodelistIndex> FromBytes(std::string bytes);
  static std::unique_ptr<NodelistIndex> Load(const std::string& path);
  // The index at `path` as it is on disk now, read again only when the file changed since the
  // last call; null when there is none. Safe on any thread.
  static std::shared_ptr<const NodelistIndex> Shared(const std::string& path);
  // Whether the index at `path` was made from exactly `sources` (reads the header only).
  static bool IsCurrent(const std::string& path, const NodelistSources& sources);

  size_t Count() const { return entryCount_; }
  // The system at `address` (a point address finds the point); false when it is not listed.
  bool Find(const FidoAddr& address, NodeEntry* entry) const;
  // Systems whose sysop's name begins with `prefix` (letter case not counted), in the order of
  // the folded names, at most `limit`.
  std::vector<NodeEntry> SysopsStartingWith(std::string_view prefix, size_t limit) const;
  const std::string& Sources() const { return sources_; }

 private:
  NodelistIndex() = default;
  NodeEntry EntryAt(size_t index) const;
  FidoAddr AddressAt(size_t index) const;
  std::string_view TextAt(uint32 offset) const;
  std::string_view NameAt(size_t index) const;
  uint32 NameEntryAt(size_t index) const;

  std::string bytes_;
  std::string sources_;
  size_t entryCount_ = 0, nameCount_ = 0;
  size_t entriesAt_ = 0, namesAt_ = 0, textsAt_ = 0, textBytes_ = 0;
};
