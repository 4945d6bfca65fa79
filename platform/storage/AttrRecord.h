#pragma once
// The packed form of a file's named, typed attributes: all of them in one extended attribute
// ("user.mobek.attrs"), so that saving a message costs one attribute write instead of nine.
//
// Layout, little-endian: "MBKA", version (u16, 1), reserved (u16, 0), entry count (u32),
// payload length (u32), CRC-32 of the payload (u32); then per entry: name length (u16),
// type code (u32), value length (u32), the name bytes (no NUL), the value bytes. Decoding
// checks every length against the bytes at hand, the count, the checksum and that no name
// repeats; anything else is B_BAD_DATA.

#include <string>
#include <string_view>
#include <vector>

#include "app/SupportDefs.h"

class AttrRecord {
 public:
  struct Entry {
    std::string name;
    type_code type = 0;
    std::string value;
  };

  static constexpr const char* kXattrName = "user.mobek.attrs";
  static constexpr size_t kHeaderSize = 20;
  static constexpr size_t kEntryHeaderSize = 10;
  // What one extended attribute value may hold on Linux.
  static constexpr size_t kMaxRecordSize = 65536;

  // Replaces this record's entries with those in `bytes`; on damage the record is left empty.
  status_t Decode(const char* bytes, size_t size);
  std::string Encode() const;
  size_t EncodedSize() const;

  const Entry* Find(std::string_view name) const;
  // Finds one attribute in encoded bytes without decoding the others: what Decode and Find
  // would give (B_BAD_DATA for any damage, B_ENTRY_NOT_FOUND for a missing name), with no
  // copy; `*value` points into `bytes`. For reading one attribute of many files.
  static status_t FindValue(const char* bytes, size_t size, std::string_view name,
                            std::string_view* value);
  // Whether `bytes` is a whole record, as Decode checks it (B_OK or B_BAD_DATA), without
  // decoding it.
  static status_t Check(const char* bytes, size_t size);
  // Finds `name` in bytes that Check passed; `*value` points into `bytes`.
  static bool FindChecked(const char* bytes, size_t size, std::string_view name, type_code* type,
                          std::string_view* value);
  // Replaces the value of `name` (keeping its place) or appends it.
  void Set(std::string_view name, type_code type, std::string_view value);
  // True when there was such an entry.
  bool Remove(std::string_view name);
  const std::vector<Entry>& Entries() const { return entries_; }
  bool IsEmpty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

  static uint32 Crc32(const char* bytes, size_t size);

 private:
  std::vector<Entry> entries_;
};
