#pragma once
// An outbound packet file opened for appending. A packet that is already there (not yet sent
// by the mailer) has its two-byte terminator cut off, so new packed messages follow the old
// ones behind the header it already has; Finish puts the terminator back.
//
// Every append is whole or not at all: a write that fails part way (a full disk) cuts the file
// back to its size before it, so no half message is ever left for the next run to append
// behind.

#include <sys/types.h>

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

  // Appends bytes (a header or packed messages) in full; on failure the file is cut back to
  // its size before the call and the file system's error is returned.
  status_t Append(std::string_view bytes);
  // Appends the terminator, writes the file to disk and closes it. When the terminator cannot
  // be written, the file is cut back to what it held when opened (with its old terminator, if
  // it had one) and the error is returned: nothing appended in this opening counts as sent.
  status_t Finish();
  // Cuts what was appended behind `size` (a size this opening reached) off again.
  status_t CutBack(off_t size);
  // Closes the file without a terminator.
  void Close();
  // Puts the file back as it was before it was opened (its old terminator too) and closes it.
  void Abandon();
  // Closes and deletes the file: for a packet whose header could not be written.
  void Remove();

  const std::string& Path() const { return path_; }
  off_t Size() const { return size_; }

  // Makes every packet write fail with B_DEVICE_FULL once the file would grow beyond `bytes`
  // (the part that fits is written first, as a full disk does); a negative value lifts it.
  static void SetSizeLimitForTesting(off_t bytes);

 private:
  status_t WriteAll(std::string_view bytes);
  status_t CutTo(off_t size);

  int fd_ = -1;
  std::string path_;
  off_t size_ = 0;        // the file's size as we have written it
  off_t openedSize_ = 0;  // after the old terminator was cut
  bool hadTerminator_ = false;
};
