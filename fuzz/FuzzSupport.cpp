#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Crc32.h"
#include "app/TypeConstants.h"
#include "storage/AttrRecord.h"

namespace fuzz_support {

namespace {

// The flattened message frame: header, body, CRC-32 of header and body.
constexpr size_t kFrameHeader = 24;
constexpr size_t kFrameTrailer = 4;
constexpr size_t kBodySizeOffset = 16;
constexpr char kFrameMagic[4] = {'M', 'b', 'k', 'M'};
// Deeper than the reader goes, so that the repair never stops before the reader does.
constexpr int kMaxRepairDepth = 40;

uint32_t GetU32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

void PutU32(char* p, uint32_t value) {
  std::memcpy(p, &value, 4);
}

uint16_t GetU16(const char* p) {
  uint16_t value;
  std::memcpy(&value, p, 2);
  return value;
}

// Repairs the frame at [data, data + size) and the nested frames in its fields, innermost
// first, since an inner repair changes the bytes the outer checksum covers.
bool RepairFrame(char* data, size_t size, int depth) {
  if (depth > kMaxRepairDepth || size < kFrameHeader + kFrameTrailer) return false;
  if (std::memcmp(data, kFrameMagic, 4) != 0) return false;
  bool changed = false;
  const size_t bodySize = size - kFrameHeader - kFrameTrailer;
  if (GetU32(data + kBodySizeOffset) != bodySize) {
    PutU32(data + kBodySizeOffset, static_cast<uint32_t>(bodySize));
    changed = true;
  }
  // Walks the fields as far as their lengths stay inside the body.
  const uint32_t fieldCount = GetU32(data + 12);
  char* body = data + kFrameHeader;
  size_t offset = 0;
  for (uint32_t i = 0; i < fieldCount; i++) {
    if (bodySize - offset < 7) break;
    const uint32_t type = GetU32(body + offset);
    const uint16_t nameLength = GetU16(body + offset + 4);
    offset += 6;
    if (bodySize - offset < static_cast<size_t>(nameLength) + 5) break;
    offset += nameLength + 1;
    const uint32_t count = GetU32(body + offset);
    offset += 4;
    bool inside = true;
    for (uint32_t j = 0; j < count && inside; j++) {
      if (bodySize - offset < 4) {
        inside = false;
        break;
      }
      const uint32_t length = GetU32(body + offset);
      offset += 4;
      if (length > bodySize - offset) {
        inside = false;
        break;
      }
      if (type == B_MESSAGE_TYPE && RepairFrame(body + offset, length, depth + 1)) changed = true;
      offset += length;
    }
    if (!inside) break;
  }
  const uint32_t crc = crc32_of(data, kFrameHeader + bodySize);
  if (GetU32(data + kFrameHeader + bodySize) != crc) {
    PutU32(data + kFrameHeader + bodySize, crc);
    changed = true;
  }
  return changed;
}

std::string* g_scratch = nullptr;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

void RemoveScratch() {
  if (g_scratch != nullptr) ::nftw(g_scratch->c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

const std::string& ScratchDir() {
  if (g_scratch == nullptr) {
    char pattern[] = "/tmp/mobek-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Fail("cannot make a scratch directory under /tmp");
    g_scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  return *g_scratch;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (moved <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(moved);
  }
  return ::close(fd) == 0;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

bool RepairMessageChecksums(std::string* bytes) {
  return RepairFrame(bytes->data(), bytes->size(), 0);
}

bool RepairRecordChecksum(std::string* bytes) {
  if (bytes->size() < AttrRecord::kHeaderSize) return false;
  char* data = bytes->data();
  const size_t payload = bytes->size() - AttrRecord::kHeaderSize;
  const uint32_t crc = AttrRecord::Crc32(data + AttrRecord::kHeaderSize, payload);
  if (GetU32(data + 12) == payload && GetU32(data + 16) == crc) return false;
  PutU32(data + 12, static_cast<uint32_t>(payload));
  PutU32(data + 16, crc);
  return true;
}

}  // namespace fuzz_support
