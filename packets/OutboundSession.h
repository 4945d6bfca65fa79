#pragma once
// OutboundSession: the files of one destination while an export writes to them: the packet,
// its flow file and, in the Binkley layout, the destination's busy flag. Each packed message is
// added whole or not at all; Finish puts the terminator on, writes packet, flow file and
// directory to disk, and only then is the session's mail considered sent. A session that fails
// to finish, or is dropped unfinished, leaves the files as they were before it opened them.
//
// A packet is only ever appended to behind a verified end (OutboundPacket.h); a flow file
// behind its last whole line, and it never lists a packet twice.
//
// Traces on standard output name the file that failed: "Error opening .FLO file \"%s\".\n",
// "Error opening exportfile \"%s\".\n", "Error writing exportfile \"%s\".\n",
// "Error writing .FLO file \"%s\".\n"; and what was mended: a packet cut back to its last
// whole message, a damaged packet set aside, a stale busy flag taken over.

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/SupportDefs.h"
#include "packets/OutboundLayout.h"
#include "packets/OutboundLock.h"
#include "packets/OutboundPacket.h"
#include "store/FidoAddr.h"

class OutboundSession {
 public:
  // `password` is the setting "Password" ("" for none).
  OutboundSession(OutboundFiles files, std::string password);
  ~OutboundSession();
  OutboundSession(const OutboundSession&) = delete;
  OutboundSession& operator=(const OutboundSession&) = delete;

  // Takes the busy flag (B_BUSY when another program holds it: nothing is touched), opens or
  // makes the flow file and the packet, and gives a new packet its header from `origin` to
  // `destination` dated `now` (and, in the flat layout, its flow-file line).
  status_t Open(const FidoAddr& origin, const FidoAddr& destination, const struct tm& now);
  // Appends one packed message and, when `attachPath` is not empty, the flow-file line that
  // sends that file. On failure neither is left in the files.
  status_t Add(std::string_view packed, const std::string& attachPath);
  // Terminator and sync; on failure all this session added is taken out again. A packet this
  // session made and added nothing to is removed again.
  status_t Finish();

  // Where Open set a damaged packet aside ("" when it did not), for the user to hear of.
  const std::string& SetAsidePath() const { return setAside_; }
  // True when the packet holds this packed message already (packed at another time): an
  // export that was killed before it cleared the flag appended it. Such a message is not
  // appended again; Keep makes sure its attach line is there.
  bool Holds(std::string_view packed) const;
  status_t Keep(const std::string& attachPath);

 private:
  status_t OpenFlowFile();
  status_t AppendFlowLine(const std::string& line);
  void Undo();

  OutboundFiles files_;
  std::string password_;
  BusyFlag busy_;
  OutboundPacket packet_;
  bool created_ = false;
  bool open_ = false;
  int32 appended_ = 0;
  int flowFd_ = -1;
  off_t flowStart_ = 0;  // the flow file's size when the session opened it
  bool flowCreated_ = false;
  std::string setAside_;
  std::unordered_set<uint64> held_;
};
