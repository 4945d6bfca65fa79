#include "app/DataIO.h"

#include <cstdio>
#include <cstring>
#include <limits>

BDataIO::~BDataIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size) {
  off_t position = Position();
  ssize_t moved = ReadAt(position, buffer, size);
  if (moved > 0) Seek(position + moved, SEEK_SET);
  return moved;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
  off_t position = Position();
  ssize_t moved = WriteAt(position, buffer, size);
  if (moved > 0) Seek(position + moved, SEEK_SET);
  return moved;
}

// An in-memory stream is capped well below what would make sizes overflow ssize_t.
static constexpr off_t kMaxMallocIOSize = std::numeric_limits<int32>::max();

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
  if (position < 0 || (buffer == nullptr && size > 0)) return B_BAD_VALUE;
  if (static_cast<size_t>(position) >= data_.size()) return 0;
  size_t available = data_.size() - static_cast<size_t>(position);
  size_t count = size < available ? size : available;
  memcpy(buffer, data_.data() + position, count);
  return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
  if (position < 0 || (buffer == nullptr && size > 0)) return B_BAD_VALUE;
  if (size > static_cast<size_t>(kMaxMallocIOSize) ||
      position > kMaxMallocIOSize - static_cast<off_t>(size))
    return B_NO_MEMORY;
  size_t end = static_cast<size_t>(position) + size;
  if (end > data_.size()) data_.resize(end);
  if (size > 0) memcpy(data_.data() + position, buffer, size);
  return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode) {
  off_t base = 0;
  switch (seekMode) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = position_;
      break;
    case SEEK_END:
      base = static_cast<off_t>(data_.size());
      break;
    default:
      return B_BAD_VALUE;
  }
  off_t target = base + position;
  if (target < 0 || target > kMaxMallocIOSize) return B_BAD_VALUE;
  position_ = target;
  return position_;
}

status_t BMallocIO::SetSize(off_t size) {
  if (size < 0 || size > kMaxMallocIOSize) return B_BAD_VALUE;
  data_.resize(static_cast<size_t>(size));
  if (position_ > size) position_ = size;
  return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  *size = static_cast<off_t>(data_.size());
  return B_OK;
}
