// The flattened form of a BMessage, all numbers little-endian:
//
//   offset  size  field
//   0       4     magic "MbkM"
//   4       2     format version (1)
//   6       2     header size (24)
//   8       4     what
//   12      4     number of fields
//   16      4     body size in bytes
//   20      4     reserved, 0
//   24      body  the fields, one after another
//   24+body 4     CRC-32 of everything before it
//
// A field is: type code (4), name length (2), name bytes (no NUL), flags (1; bit 0 = fixed
// size), value count (4), then per value its length (4) and its bytes. A nested message is its
// own complete flattened form. Pointer and messenger fields are left out: an address or a
// looper id means nothing to another process or a later run.
//
// Reading checks the magic, version, sizes and checksum before it looks at a single field and
// every length against what is left, so damaged bytes give B_BAD_DATA and an empty message.

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/Crc32.h"
#include "app/DataIO.h"
#include "app/MessageField.h"

static_assert(std::endian::native == std::endian::little,
              "values are kept in host order and flattened as they are");

namespace {

constexpr char kMagic[4] = {'M', 'b', 'k', 'M'};
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 24;
constexpr size_t kTrailerSize = 4;
// Settings and archived windows are small; anything near this is damage or an attack.
constexpr size_t kMaxFlattenedSize = 64u << 20;
constexpr int kMaxDepth = 32;
constexpr uint8 kFixedSizeFlag = 0x01;

class Writer {
 public:
  explicit Writer(std::vector<char>* out) : out_(out) {}
  // GCC 12 takes the vector's growth for a write past its end (-Wstringop-overflow); it is
  // none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  void Bytes(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    out_->insert(out_->end(), bytes, bytes + size);
  }
#pragma GCC diagnostic pop
  void U8(uint8 value) {
    Bytes(&value, 1);
  }
  void U16(uint16 value) {
    Bytes(&value, 2);
  }
  void U32(uint32 value) {
    Bytes(&value, 4);
  }
  void U64(uint64 value) {
    Bytes(&value, 8);
  }
  size_t Size() const {
    return out_->size();
  }
  void PatchU32(size_t offset, uint32 value) {
    memcpy(out_->data() + offset, &value, 4);
  }

 private:
  std::vector<char>* out_;
};

// Reads named values from a bounded range; any read past its end fails and stays failed.
class Reader {
 public:
  Reader(const char* data, size_t size) : data_(data), size_(size) {}
  bool Bytes(void* out, size_t count) {
    if (!Has(count)) return Fail();
    if (count > 0) memcpy(out, data_ + offset_, count);
    offset_ += count;
    return true;
  }
  bool View(size_t count, const char** out) {
    if (!Has(count)) return Fail();
    *out = data_ + offset_;
    offset_ += count;
    return true;
  }
  bool U8(uint8* value) { return Bytes(value, 1); }
  bool U16(uint16* value) { return Bytes(value, 2); }
  bool U32(uint32* value) { return Bytes(value, 4); }
  bool U64(uint64* value) { return Bytes(value, 8); }
  size_t Remaining() const { return ok_ ? size_ - offset_ : 0; }
  bool AtEnd() const { return ok_ && offset_ == size_; }

 private:
  bool Has(size_t count) const { return ok_ && count <= size_ - offset_; }
  bool Fail() {
    ok_ = false;
    return false;
  }
  const char* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace

namespace message_format {

size_t FixedSizeOf(type_code type) {
  switch (type) {
    case B_BOOL_TYPE:
    case B_CHAR_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
      return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
      return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_TIME_TYPE:
    case B_POINT_TYPE:
      return 8;
    case B_RECT_TYPE:
    case B_MESSENGER_TYPE:
      return 16;
    case B_POINTER_TYPE:
      return sizeof(void*);
    default:
      return 0;
  }
}

// device (8), directory inode (8), name length (4) and bytes, directory path length (4) and
// bytes. The path lets a reference resolve again in a later run, where the inode alone cannot.
std::vector<char> EncodeRef(const entry_ref& ref) {
  std::vector<char> out;
  Writer writer(&out);
  writer.U64(static_cast<uint64>(ref.device));
  writer.U64(static_cast<uint64>(ref.directory));
  writer.U32(static_cast<uint32>(ref.name.size()));
  writer.Bytes(ref.name.data(), ref.name.size());
  writer.U32(static_cast<uint32>(ref.directoryPath.size()));
  writer.Bytes(ref.directoryPath.data(), ref.directoryPath.size());
  return out;
}

bool DecodeRef(const char* data, size_t size, entry_ref* ref) {
  Reader reader(data, size);
  uint64 device = 0, directory = 0;
  uint32 nameLength = 0, pathLength = 0;
  const char* name = nullptr;
  const char* path = nullptr;
  if (!reader.U64(&device) || !reader.U64(&directory) || !reader.U32(&nameLength) ||
      !reader.View(nameLength, &name) || !reader.U32(&pathLength) ||
      !reader.View(pathLength, &path) || !reader.AtEnd())
    return false;
  // A leaf name holds no slash, and neither text may hide a NUL that would cut it short.
  if (memchr(name, '\0', nameLength) != nullptr || memchr(name, '/', nameLength) != nullptr ||
      memchr(path, '\0', pathLength) != nullptr)
    return false;
  ref->device = static_cast<dev_t>(device);
  ref->directory = static_cast<ino_t>(directory);
  ref->name.assign(name, nameLength);
  ref->directoryPath.assign(path, pathLength);
  return true;
}

}  // namespace message_format

namespace {

// Writes the header, the fields and the checksum of one message at the end of `out`.
void FlattenInto(const BMessage& message, std::vector<char>* out) {
  Writer writer(out);
  size_t start = writer.Size();
  writer.Bytes(kMagic, 4);
  writer.U16(kVersion);
  writer.U16(static_cast<uint16>(kHeaderSize));
  writer.U32(message.what);
  size_t countOffset = writer.Size();
  writer.U32(0);
  size_t bodySizeOffset = writer.Size();
  writer.U32(0);
  writer.U32(0);
  uint32 fieldCount = 0;
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; ++i) {
    if (type == B_POINTER_TYPE || type == B_MESSENGER_TYPE) continue;
    size_t nameLength = strlen(name);
    if (nameLength > 0xffff) continue;  // cannot be written; such names are never used
    ++fieldCount;
    writer.U32(type);
    writer.U16(static_cast<uint16>(nameLength));
    writer.Bytes(name, nameLength);
    bool fixed = message_format::FixedSizeOf(type) != 0;
    writer.U8(fixed ? kFixedSizeFlag : 0);
    writer.U32(static_cast<uint32>(count));
    for (int32 j = 0; j < count; ++j) {
      if (type == B_MESSAGE_TYPE) {
        BMessage nested;
        message.FindMessage(name, j, &nested);
        size_t lengthOffset = writer.Size();
        writer.U32(0);
        FlattenInto(nested, out);
        writer.PatchU32(lengthOffset, static_cast<uint32>(writer.Size() - lengthOffset - 4));
        continue;
      }
      const void* data = nullptr;
      ssize_t size = 0;
      message.FindData(name, type, j, &data, &size);
      writer.U32(static_cast<uint32>(size));
      writer.Bytes(data, static_cast<size_t>(size));
    }
  }
  writer.PatchU32(countOffset, fieldCount);
  writer.PatchU32(bodySizeOffset, static_cast<uint32>(writer.Size() - start - kHeaderSize));
  writer.U32(crc32_of(out->data() + start, writer.Size() - start));
}

// Checks the header and checksum of one flattened message; on success gives its field count
// and body.
bool CheckFrame(const char* data, size_t size, uint32* what, uint32* fieldCount, const char** body,
                size_t* bodySize) {
  Reader reader(data, size);
  char magic[4];
  uint16 version = 0, headerSize = 0;
  uint32 length = 0, reserved = 0;
  if (!reader.Bytes(magic, 4) || memcmp(magic, kMagic, 4) != 0) return false;
  if (!reader.U16(&version) || version != kVersion) return false;
  if (!reader.U16(&headerSize) || headerSize != kHeaderSize) return false;
  if (!reader.U32(what) || !reader.U32(fieldCount) || !reader.U32(&length) ||
      !reader.U32(&reserved) || reserved != 0)
    return false;
  if (size != kHeaderSize + static_cast<size_t>(length) + kTrailerSize) return false;
  uint32 stored = 0;
  memcpy(&stored, data + kHeaderSize + length, 4);
  if (crc32_of(data, kHeaderSize + length) != stored) return false;
  *body = data + kHeaderSize;
  *bodySize = length;
  return true;
}

status_t ParseMessage(const char* data, size_t size, int depth, BMessage* message) {
  if (depth > kMaxDepth) return B_BAD_DATA;
  uint32 what = 0, fieldCount = 0;
  const char* body = nullptr;
  size_t bodySize = 0;
  if (!CheckFrame(data, size, &what, &fieldCount, &body, &bodySize)) return B_BAD_DATA;
  BMessage result(what);
  Reader reader(body, bodySize);
  for (uint32 i = 0; i < fieldCount; ++i) {
    uint32 type = 0, count = 0;
    uint16 nameLength = 0;
    uint8 flags = 0;
    const char* nameBytes = nullptr;
    if (!reader.U32(&type) || !reader.U16(&nameLength) || !reader.View(nameLength, &nameBytes) ||
        !reader.U8(&flags) || !reader.U32(&count))
      return B_BAD_DATA;
    std::string name(nameBytes, nameLength);
    if (name.find('\0') != std::string::npos || type == B_POINTER_TYPE ||
        type == B_MESSENGER_TYPE || type == B_ANY_TYPE || count == 0 ||
        (flags & ~kFixedSizeFlag) != 0 || result.GetInfo(name.c_str(), nullptr, nullptr) == B_OK)
      return B_BAD_DATA;
    size_t fixed = message_format::FixedSizeOf(type);
    if ((fixed != 0) != ((flags & kFixedSizeFlag) != 0)) return B_BAD_DATA;
    // Every value takes at least its length word, so a count beyond that is a lie.
    if (count > reader.Remaining() / 4) return B_BAD_DATA;
    for (uint32 j = 0; j < count; ++j) {
      uint32 length = 0;
      const char* value = nullptr;
      if (!reader.U32(&length) || !reader.View(length, &value)) return B_BAD_DATA;
      if (fixed != 0 && length != fixed) return B_BAD_DATA;
      status_t status = B_OK;
      if (type == B_MESSAGE_TYPE) {
        BMessage nested;
        status = ParseMessage(value, length, depth + 1, &nested);
        if (status == B_OK) status = result.AddMessage(name.c_str(), &nested);
      } else if (type == B_STRING_TYPE) {
        // A string is exactly its text and one terminating NUL.
        if (length == 0 || value[length - 1] != '\0' || memchr(value, '\0', length - 1) != nullptr)
          return B_BAD_DATA;
        status = result.AddData(name.c_str(), type, value, length, false);
      } else if (type == B_BOOL_TYPE) {
        if (static_cast<uint8>(value[0]) > 1) return B_BAD_DATA;
        status = result.AddData(name.c_str(), type, value, length);
      } else {
        status = result.AddData(name.c_str(), type, value, length, fixed != 0);
      }
      if (status != B_OK) return B_BAD_DATA;
    }
  }
  if (!reader.AtEnd()) return B_BAD_DATA;
  *message = std::move(result);
  return B_OK;
}

// Reads exactly `size` bytes unless the stream ends or fails first.
ssize_t ReadFully(BDataIO* stream, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t moved = stream->Read(buffer + done, size - done);
    if (moved < 0) return moved;
    if (moved == 0) break;
    done += static_cast<size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::vector<char> BMessage::Flatten() const {
  std::vector<char> out;
  FlattenInto(*this, &out);
  return out;
}

ssize_t BMessage::FlattenedSize() const {
  return static_cast<ssize_t>(Flatten().size());
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  if (buffer == nullptr || size < 0) return B_BAD_VALUE;
  std::vector<char> bytes = Flatten();
  if (static_cast<size_t>(size) < bytes.size()) return B_BAD_VALUE;
  memcpy(buffer, bytes.data(), bytes.size());
  return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
  if (stream == nullptr) return B_BAD_VALUE;
  std::vector<char> bytes = Flatten();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t moved = stream->Write(bytes.data() + done, bytes.size() - done);
    if (moved < 0) return static_cast<status_t>(moved);
    if (moved == 0) return B_IO_ERROR;
    done += static_cast<size_t>(moved);
  }
  if (size != nullptr) *size = static_cast<ssize_t>(bytes.size());
  return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
  MakeEmpty();
  what = 0;
  delivery_ = DeliveryInfo();
  mergeKey_.clear();
  if (size < 0 || (buffer == nullptr && size > 0)) return B_BAD_VALUE;
  if (size == 0 || static_cast<size_t>(size) > kMaxFlattenedSize) return B_BAD_DATA;
  return ParseMessage(buffer, static_cast<size_t>(size), 0, this);
}

status_t BMessage::Unflatten(BDataIO* stream) {
  MakeEmpty();
  what = 0;
  delivery_ = DeliveryInfo();
  mergeKey_.clear();
  if (stream == nullptr) return B_BAD_VALUE;
  std::vector<char> bytes(kHeaderSize);
  ssize_t got = ReadFully(stream, bytes.data(), kHeaderSize);
  if (got < 0) return static_cast<status_t>(got);
  if (static_cast<size_t>(got) != kHeaderSize || memcmp(bytes.data(), kMagic, 4) != 0)
    return B_BAD_DATA;
  uint32 bodySize = 0;
  memcpy(&bodySize, bytes.data() + 16, 4);
  size_t total = kHeaderSize + static_cast<size_t>(bodySize) + kTrailerSize;
  if (total > kMaxFlattenedSize) return B_BAD_DATA;
  // Grow in steps so that a header claiming a large body costs memory only as fast as the
  // stream really delivers bytes.
  constexpr size_t kStep = 64 * 1024;
  while (bytes.size() < total) {
    size_t offset = bytes.size();
    size_t chunk = std::min(kStep, total - offset);
    bytes.resize(offset + chunk);
    got = ReadFully(stream, bytes.data() + offset, chunk);
    if (got < 0) return static_cast<status_t>(got);
    if (static_cast<size_t>(got) != chunk) return B_BAD_DATA;
  }
  return ParseMessage(bytes.data(), bytes.size(), 0, this);
}
