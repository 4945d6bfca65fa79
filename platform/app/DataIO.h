#pragma once
// Byte streams: BDataIO reads and writes, BPositionIO also seeks; BMallocIO is one in memory.

#include <vector>

#include "app/SupportDefs.h"

class BDataIO {
 public:
  virtual ~BDataIO();
  // Both return the number of bytes moved, or a negative status.
  virtual ssize_t Read(void* buffer, size_t size) = 0;
  virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

class BPositionIO : public BDataIO {
 public:
  virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
  virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
  virtual off_t Seek(off_t position, uint32 seekMode) = 0;  // SEEK_SET, SEEK_CUR, SEEK_END
  virtual off_t Position() const = 0;
  virtual status_t SetSize(off_t size) = 0;
  virtual status_t GetSize(off_t* size) const = 0;
  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
};

class BMallocIO : public BPositionIO {
 public:
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override { return position_; }
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;
  const void* Buffer() const { return data_.data(); }
  size_t BufferLength() const { return data_.size(); }

 private:
  std::vector<char> data_;
  off_t position_ = 0;
};
