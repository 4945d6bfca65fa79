#pragma once
// An outbound packet file opened for appending. A packet that is already there (not yet sent
// by the mailer) has its two-byte terminator cut off, so new packed messages follow the old
// ones behind the header it already has; Finish puts the terminator back.

#include <string>
#include <string_view>

#include "app/SupportDefs.h"

class OutboundPacket {
 public:
  OutboundPacket() = default;
  ~OutboundPacket();  // closes without writing a terminator
  OutboundPacket(const OutboundPacket&) = delete;
  OutboundPacket& operator=(const OutboundPacket&) = delete;

  // Opens or creates `path` (mode 0644). *created is true when the file was missing or empty:
  // the caller then writes the header first. An existing file that ends with its terminator
  // (two zero bytes) is cut by those two bytes; one that does not end so has lost its terminator
  // already and is appended to as it is. B_FILE_ERROR (or the file system's error) on failure.
  status_t Open(const char* path, bool* created);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends bytes (a header or packed messages) in full, or fails with the file's error.
  status_t Append(std::string_view bytes);
  // Appends the terminator and closes the file.
  status_t Finish();
  // Closes the file without a terminator.
  void Close();

  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
