#pragma once
// Bounds-checked access to packet bytes. Every read names its offset and checks it against the
// end of the buffer; nothing here reads or writes a byte outside the range it was given.
// All words are 16-bit little-endian, as packets store them.

#include <cstring>
#include <string>
#include <string_view>

#include "app/SupportDefs.h"

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8*>(data)), size_(size) {}

  size_t Size() const { return size_; }
  const uint8* Data() const { return data_; }

  // True when `count` bytes starting at `offset` lie inside the buffer.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

  // The byte at `offset`, or 0 beyond the end.
  uint8 ByteAt(size_t offset) const { return offset < size_ ? data_[offset] : 0; }

  // Reads the word at `offset`; false (and *value 0) when it does not lie wholly inside.
  bool ReadWord(size_t offset, uint16* value) const {
    if (!Has(offset, 2)) {
      *value = 0;
      return false;
    }
    *value = static_cast<uint16>(data_[offset] | (data_[offset + 1] << 8));
    return true;
  }

  // The word at `offset`, or 0 when it does not lie wholly inside.
  uint16 WordAt(size_t offset) const {
    uint16 value;
    ReadWord(offset, &value);
    return value;
  }

  // Copies `count` bytes at `offset`; false (copying nothing) when they do not lie inside.
  bool ReadBytes(size_t offset, void* out, size_t count) const {
    if (!Has(offset, count)) return false;
    if (count > 0) memcpy(out, data_ + offset, count);
    return true;
  }

  // The NUL-terminated string at `offset`, without its NUL. A string that runs to the end of
  // the buffer without a NUL ends there; an offset beyond the end gives an empty view.
  std::string_view StringAt(size_t offset) const {
    if (offset >= size_) return {};
    const void* nul = memchr(data_ + offset, 0, size_ - offset);
    size_t length = nul ? static_cast<const uint8*>(nul) - (data_ + offset) : size_ - offset;
    return {reinterpret_cast<const char*>(data_ + offset), length};
  }

 private:
  const uint8* data_ = nullptr;
  size_t size_ = 0;
};

// Appends packet bytes to a string, or patches bytes that were already appended.
class ByteWriter {
 public:
  explicit ByteWriter(std::string* out) : out_(out) {}

  size_t Size() const { return out_->size(); }

  void PutByte(uint8 value) { out_->push_back(static_cast<char>(value)); }
  void PutWord(uint16 value) {
    out_->push_back(static_cast<char>(value & 0xff));
    out_->push_back(static_cast<char>(value >> 8));
  }
  void PutBytes(const void* data, size_t count) {
    out_->append(static_cast<const char*>(data), count);
  }
  void PutZeros(size_t count) { out_->append(count, '\0'); }
  void PutText(std::string_view text) { out_->append(text.data(), text.size()); }
  // The text, then its terminating NUL.
  void PutString(std::string_view text) {
    PutText(text);
    PutByte(0);
  }

  // Overwrites the word at `offset` of what was written; false when it lies outside.
  bool SetWordAt(size_t offset, uint16 value) {
    if (offset > out_->size() || out_->size() - offset < 2) return false;
    (*out_)[offset] = static_cast<char>(value & 0xff);
    (*out_)[offset + 1] = static_cast<char>(value >> 8);
    return true;
  }

 private:
  std::string* out_;
};
