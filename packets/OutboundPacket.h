#pragma once
// An outbound packet file opened for appending. A packet that is already there (not yet sent
// by the mailer) is walked from its header to its last whole message first (PacketTail.h):
// new packed messages go only behind that verified end, in place of the terminator of a whole
// packet and of whatever a crash left cut short; a packet that is no packet of ours is set
// aside under a name the mailer does not send, and a new one is started. Finish puts the
// terminator on.
//
// Every append is whole or not at all: a write that fails part way (a full disk) cuts the file
// back to its size before it, so no half message is ever left for the next run to append
// behind.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "app/SupportDefs.h"

class OutboundPacket {
 public:
  OutboundPacket() = default;
  ~OutboundPacket();  // closes without writing a terminator
  OutboundPacket(const OutboundPacket&) = delete;
  OutboundPacket& operator=(const OutboundPacket&) = delete;

  // What opening found and did to the file.
  struct Opened {
    bool created = false;  // new, empty or started over: the caller writes the header first
    off_t cut = 0;         // bytes of a message (or header) cut short that were taken off
    std::string setAside;  // the path a damaged packet was renamed to, "" if none
    std::unordered_set<uint64> held;  // PackedMessageKey of every whole message it holds
  };
  // Opens or creates `path` (mode 0644) and makes its end the place for the next message.
  // B_FILE_ERROR (or the file system's error) on failure.
  status_t Open(const char* path, Opened* opened);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends bytes (a header or packed messages) in full; on failure the file is cut back to
  // its size before the call and the file system's error is returned.
  status_t Append(std::string_view bytes);
  // Appends the terminator, writes the file to disk and closes it. When the terminator cannot
  // be written, the file is cut back to what it held when opened (with a terminator behind its
  // messages) and the error is returned: nothing appended in this opening counts as sent.
  status_t Finish();
  // Appends the terminator without syncing or closing: the packet is whole from here on.
  status_t Terminate();
  // Writes the file to disk and closes it (after Terminate).
  status_t SyncAndClose();
  // Cuts what was appended behind `size` (a size this opening reached) off again.
  status_t CutBack(off_t size);
  // Closes the file without a terminator.
  void Close();
  // Puts the file back as it was opened (its messages ended by a terminator) and closes it.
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
  // Back to what the file held when opened, with a terminator behind any message it holds.
  void PutBack();

  int fd_ = -1;
  std::string path_;
  off_t size_ = 0;             // the file's size as we have written it
  off_t openedSize_ = 0;       // the end of its last whole message when opened
  bool heldMessages_ = false;  // it held whole messages when opened
};
