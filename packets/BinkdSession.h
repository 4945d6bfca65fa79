#pragma once
// What binkd's output tells of a poll, one line at a time: the step the session is at, what
// it sends and receives, and, when it fails, why, in words a point understands, beside the
// line of binkd's that told it. Lines come as binkd writes its log to the console ("conlog"):
// "+ 19:33 [4209] sending /home/pia/.../01f40011.out as 8072c4eb.pkt (3000)".

#include <string>
#include <string_view>

#include "app/SupportDefs.h"

class BinkdSession {
 public:
  enum class Step {
    kStarting,      // binkd has started; nothing called yet
    kCalling,       // it calls the node
    kConnecting,    // it tries the node's host
    kConnected,     // the session runs
    kTransferring,  // files go out or come in
    kDone,          // the session ended well
    kFailed,        // the session failed, or binkd could not make one
  };
  enum class Failure {
    kNone,
    kWrongPassword,  // the node refused our session password, or we refused its
    kNoAnswer,       // nothing answers at the node's host
    kUnknownHost,    // the host's name is not known
    kBusy,           // the node's busy flag is held here: no call was made
    kNotCalled,      // binkd made no call for another reason (a hold, no such node)
    kNodeBusy,       // the node said it is busy
    kConfig,         // binkd could not read its configuration
    kNotInstalled,   // there is no binkd to run
    kBroken,         // the session broke off, or binkd ended without a word on it
  };

  // Takes one line of binkd's output, without its line end. True when what the session shows
  // (its step, its text or the failure) changed.
  bool Take(std::string_view line);
  // binkd has ended (exit status, or -1 and the signal). A run that told no end of its session
  // ends here: done when a session ended well, failed otherwise; `busyFlag` says that the
  // node's busy flag was held, which is why binkd makes no call.
  void Ended(int exitStatus, int signal, bool busyFlag);
  // binkd could not be started: `installed` false when there is none.
  void NotStarted(bool installed, const std::string& why);

  Step CurrentStep() const { return step_; }
  Failure CurrentFailure() const { return failure_; }
  bool Finished() const { return step_ == Step::kDone || step_ == Step::kFailed; }
  // What the session is doing or did: "Connecting to node.example.org…", "Done: 2 files sent,
  // 1 received."; for a failure, its words.
  std::string Text() const;
  // The line of binkd's that tells the failure, or the latest one that said something.
  const std::string& BinkdLine() const { return binkdLine_; }
  int32 Sent() const { return sent_; }
  int32 Received() const { return received_; }

  // The words for a failure.
  static std::string FailureText(Failure failure);

 private:
  bool Fail(Failure failure, const std::string& line);

  Step step_ = Step::kStarting;
  Failure failure_ = Failure::kNone;
  std::string activity_;  // what the current step does, in words
  std::string binkdLine_;
  std::string lastError_;  // the latest "?" or "!" line, for a failure told later
  std::string lastLine_;   // the latest line of binkd's log, whatever it said
  bool called_ = false;
  int32 sent_ = 0;
  int32 received_ = 0;
};
