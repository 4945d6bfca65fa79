#include "packets/PacketReader.h"

#include <cstring>
#include <new>

#include "app/DataIO.h"

bool IsPacketFileName(const char* name) {
  if (name == nullptr) return false;
  const char* dot = strrchr(name, '.');
  return dot != nullptr && (strcmp(dot, ".pkt") == 0 || strcmp(dot, ".PKT") == 0);
}

status_t PacketReader::CheckSizeAndReserve(uint64 size) {
  state_ = B_NO_INIT;
  buffer_.clear();
  fileSize_ = 0;
  position_ = 0;
  if (size < kMinPacketSize || size > kMaxPacketSize) return B_FILE_ERROR;
  try {
    // Four zero bytes behind the file: a missing terminator reads as one.
    buffer_.assign(static_cast<size_t>(size) + 4, 0);
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  fileSize_ = static_cast<size_t>(size);
  return B_OK;
}

status_t PacketReader::ParseHeader() {
  ByteReader reader(buffer_.data(), buffer_.size());
  if (header_.Read(reader) != B_OK) return B_FILE_ERROR;
  if (header_.version != kPacketVersion) return B_BAD_VALUE;
  position_ = kPacketHeaderSize;
  state_ = B_OK;
  return B_OK;
}

status_t PacketReader::SetTo(BPositionIO* file) {
  state_ = B_NO_INIT;
  if (file == nullptr) return B_FILE_ERROR;
  off_t size = 0;
  if (file->GetSize(&size) != B_OK || size < 0) return B_FILE_ERROR;
  status_t status = CheckSizeAndReserve(static_cast<uint64>(size));
  if (status != B_OK) return status;
  size_t done = 0;
  while (done < fileSize_) {
    const ssize_t got =
        file->ReadAt(static_cast<off_t>(done), buffer_.data() + done, fileSize_ - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (done != fileSize_) {
    buffer_.clear();
    return B_FILE_ERROR;
  }
  return ParseHeader();
}

status_t PacketReader::SetTo(const void* data, size_t size) {
  state_ = B_NO_INIT;
  if (data == nullptr && size != 0) return B_FILE_ERROR;
  status_t status = CheckSizeAndReserve(size);
  if (status != B_OK) return status;
  memcpy(buffer_.data(), data, size);
  return ParseHeader();
}

status_t PacketReader::NextMessage(PackedMessage* message) {
  if (state_ != B_OK) return state_ == B_NO_INIT ? B_NO_INIT : state_;
  ByteReader reader(buffer_.data(), buffer_.size());
  uint16 type = 0;
  if (!reader.ReadWord(position_, &type) || type == 0) return B_ENTRY_NOT_FOUND;
  size_t next = position_;
  const status_t status = message->Read(reader, position_, &next);
  if (status != B_OK) {
    state_ = status;
    return status;
  }
  position_ = next;
  return B_OK;
}

int32 PacketReader::CountMessages() const {
  if (state_ != B_OK) return 0;
  ByteReader reader(buffer_.data(), buffer_.size());
  int32 count = 0;
  size_t position = position_;
  uint16 type = 0;
  PackedMessage message;
  while (reader.ReadWord(position, &type) && type != 0) {
    size_t next = position;
    if (message.Read(reader, position, &next) != B_OK || next <= position) break;
    position = next;
    ++count;
  }
  return count;
}
