#include "storage/AttrRecord.h"

#include <cstring>

#include "app/Crc32.h"

namespace {

constexpr char kMagic[4] = {'M', 'B', 'K', 'A'};
constexpr uint16 kVersion = 1;
constexpr size_t kMaxNameLength = 255;

uint16 GetU16(const unsigned char* p) {
  return static_cast<uint16>(p[0] | (p[1] << 8));
}
uint32 GetU32(const unsigned char* p) {
  return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
         (static_cast<uint32>(p[2]) << 16) | (static_cast<uint32>(p[3]) << 24);
}
void PutU16(std::string* out, uint16 v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string* out, uint32 v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

uint32 AttrRecord::Crc32(const char* bytes, size_t size) {
  return crc32_of(bytes, size);
}

status_t AttrRecord::Decode(const char* bytes, size_t size) {
  entries_.clear();
  if (bytes == nullptr || size < kHeaderSize || size > kMaxRecordSize) return B_BAD_DATA;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return B_BAD_DATA;
  if (GetU16(p + 4) != kVersion || GetU16(p + 6) != 0) return B_BAD_DATA;
  const uint32 count = GetU32(p + 8);
  const uint32 payloadLength = GetU32(p + 12);
  const uint32 checksum = GetU32(p + 16);
  if (payloadLength != size - kHeaderSize) return B_BAD_DATA;
  if (count > payloadLength / kEntryHeaderSize) return B_BAD_DATA;
  if (Crc32(bytes + kHeaderSize, payloadLength) != checksum) return B_BAD_DATA;

  std::vector<Entry> entries;
  entries.reserve(count);
  size_t offset = kHeaderSize;
  for (uint32 i = 0; i < count; i++) {
    if (size - offset < kEntryHeaderSize) return B_BAD_DATA;
    const uint16 nameLength = GetU16(p + offset);
    const uint32 type = GetU32(p + offset + 2);
    const uint32 valueLength = GetU32(p + offset + 6);
    offset += kEntryHeaderSize;
    if (nameLength == 0 || nameLength > kMaxNameLength) return B_BAD_DATA;
    if (nameLength > size - offset) return B_BAD_DATA;
    if (valueLength > size - offset - nameLength) return B_BAD_DATA;
    Entry entry;
    entry.name.assign(bytes + offset, nameLength);
    if (entry.name.find('\0') != std::string::npos) return B_BAD_DATA;
    offset += nameLength;
    entry.type = type;
    entry.value.assign(bytes + offset, valueLength);
    offset += valueLength;
    for (const Entry& earlier : entries)
      if (earlier.name == entry.name) return B_BAD_DATA;
    entries.push_back(std::move(entry));
  }
  if (offset != size) return B_BAD_DATA;
  entries_ = std::move(entries);
  return B_OK;
}

namespace {

struct RawEntry {
  std::string_view name;
  type_code type = 0;
  std::string_view value;
};

// The entry at `*offset` of a record whose header was checked; false when it is damaged.
bool ReadRawEntry(const char* bytes, size_t size, size_t* offset, RawEntry* entry) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t at = *offset;
  if (size - at < AttrRecord::kEntryHeaderSize) return false;
  const uint16 nameLength = GetU16(p + at);
  entry->type = GetU32(p + at + 2);
  const uint32 valueLength = GetU32(p + at + 6);
  at += AttrRecord::kEntryHeaderSize;
  if (nameLength == 0 || nameLength > kMaxNameLength) return false;
  if (nameLength > size - at) return false;
  if (valueLength > size - at - nameLength) return false;
  entry->name = std::string_view(bytes + at, nameLength);
  if (entry->name.find('\0') != std::string_view::npos) return false;
  at += nameLength;
  entry->value = std::string_view(bytes + at, valueLength);
  *offset = at + valueLength;
  return true;
}

}  // namespace

status_t AttrRecord::Check(const char* bytes, size_t size) {
  std::string_view unused;
  const status_t status = FindValue(bytes, size, std::string_view(), &unused);
  return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

bool AttrRecord::FindChecked(const char* bytes, size_t size, std::string_view name, type_code* type,
                             std::string_view* value) {
  // Check has seen every length fit and every name free of NULs, so the walk only steps.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t offset = kHeaderSize;
  while (size - offset >= kEntryHeaderSize) {
    const uint16 nameLength = GetU16(p + offset);
    const uint32 valueLength = GetU32(p + offset + 6);
    const size_t nameAt = offset + kEntryHeaderSize;
    if (nameLength > size - nameAt || valueLength > size - nameAt - nameLength) return false;
    if (nameLength == name.size() && std::memcmp(bytes + nameAt, name.data(), nameLength) == 0) {
      *type = GetU32(p + offset + 2);
      *value = std::string_view(bytes + nameAt + nameLength, valueLength);
      return true;
    }
    offset = nameAt + nameLength + valueLength;
  }
  return false;
}

status_t AttrRecord::FindValue(const char* bytes, size_t size, std::string_view name,
                               std::string_view* value) {
  if (bytes == nullptr || value == nullptr || size < kHeaderSize || size > kMaxRecordSize)
    return B_BAD_DATA;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return B_BAD_DATA;
  if (GetU16(p + 4) != kVersion || GetU16(p + 6) != 0) return B_BAD_DATA;
  const uint32 count = GetU32(p + 8);
  const uint32 payloadLength = GetU32(p + 12);
  if (payloadLength != size - kHeaderSize) return B_BAD_DATA;
  if (count > payloadLength / kEntryHeaderSize) return B_BAD_DATA;
  if (Crc32(bytes + kHeaderSize, payloadLength) != GetU32(p + 16)) return B_BAD_DATA;

  bool found = false;
  size_t offset = kHeaderSize;
  for (uint32 i = 0; i < count; i++) {
    const size_t start = offset;
    RawEntry entry;
    if (!ReadRawEntry(bytes, size, &offset, &entry)) return B_BAD_DATA;
    // A name that repeats makes the record damaged, as Decode finds.
    size_t earlierOffset = kHeaderSize;
    while (earlierOffset < start) {
      RawEntry earlier;
      ReadRawEntry(bytes, size, &earlierOffset, &earlier);
      if (earlier.name == entry.name) return B_BAD_DATA;
    }
    if (entry.name == name) {
      *value = entry.value;
      found = true;
    }
  }
  if (offset != size) return B_BAD_DATA;
  return found ? B_OK : B_ENTRY_NOT_FOUND;
}

size_t AttrRecord::EncodedSize() const {
  size_t size = kHeaderSize;
  for (const Entry& e : entries_) size += kEntryHeaderSize + e.name.size() + e.value.size();
  return size;
}

std::string AttrRecord::Encode() const {
  std::string payload;
  payload.reserve(EncodedSize() - kHeaderSize);
  for (const Entry& e : entries_) {
    PutU16(&payload, static_cast<uint16>(e.name.size()));
    PutU32(&payload, e.type);
    PutU32(&payload, static_cast<uint32>(e.value.size()));
    payload += e.name;
    payload += e.value;
  }
  std::string out(kMagic, sizeof kMagic);
  out.reserve(kHeaderSize + payload.size());
  PutU16(&out, kVersion);
  PutU16(&out, 0);
  PutU32(&out, static_cast<uint32>(entries_.size()));
  PutU32(&out, static_cast<uint32>(payload.size()));
  PutU32(&out, Crc32(payload.data(), payload.size()));
  out += payload;
  return out;
}

const AttrRecord::Entry* AttrRecord::Find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

void AttrRecord::Set(std::string_view name, type_code type, std::string_view value) {
  for (Entry& e : entries_) {
    if (e.name == name) {
      e.type = type;
      e.value.assign(value);
      return;
    }
  }
  entries_.push_back(Entry{std::string(name), type, std::string(value)});
}

bool AttrRecord::Remove(std::string_view name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name == name) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}
