#pragma once
// SubscriptionState: what the reader knows of one node's echoes, kept beside the store
// (".mobek-areafix-<zone>.<net>.<node>.<point>" in the mail directory) so the subscriptions
// window opens with what the robot last said: every echo offered or linked, whether the point is
// linked to it, the line asked for and not yet answered, and the robot's last word on it.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "areafix/AreaFixReply.h"
#include "store/FidoAddr.h"

struct EchoRow {
  std::string tag;
  std::string description;
  bool offered = false;                     // in the node's last list
  bool linked = false;                      // the point gets its mail
  char pending = 0;                         // '+' or '-' asked for and not yet answered, else 0
  AreaOutcome result = AreaOutcome::kNone;  // the robot's answer to the last line asked
};

class SubscriptionState {
 public:
  // The file name for `node`'s state in the mail directory.
  static std::string FileName(const FidoAddr& node);
  // A missing or damaged file gives an empty state for `node`.
  static SubscriptionState Load(const std::string& path, const FidoAddr& node);
  status_t Save(const std::string& path) const;

  // Takes a reply in; a refusal marks the lines still waiting as refused.
  void Apply(const AreaFixReply& reply, int64 when);
  // Notes the lines of a request just sent.
  void Requested(const std::vector<std::string>& add, const std::vector<std::string>& drop,
                 int64 when);
  void ListRequested(int64 when) { requested_ = when; }
  // The stored requests whose password is still to be hidden once they have left.
  void NoteRequest(const std::string& msgId) { requests_.push_back(msgId); }
  void ForgetRequest(const std::string& msgId);
  const std::vector<std::string>& Requests() const { return requests_; }
  // Whether the reply stored under `msgId` was read already; notes it so.
  bool NoteRead(const std::string& msgId);

  const FidoAddr& Node() const { return node_; }
  const std::vector<EchoRow>& Rows() const { return rows_; }
  const EchoRow* Find(const std::string& tag) const;
  int64 Requested() const { return requested_; }           // when the last request was sent
  int64 Answered() const { return answered_; }             // when the last reply was read
  const std::string& Refusal() const { return refusal_; }  // the robot's last refusal, if any
  // Echoes the point asked for ('+') that the robot subscribed it to since the last call, so
  // their areas can be made; a result for an echo not asked for makes none.
  std::vector<std::string> TakeNewlySubscribed();

 private:
  EchoRow* Row(const std::string& tag);  // found or added in tag order
  // Adds the rows of `tags` that are missing with one merge, so a list of thousands of echoes
  // costs no insertion into the middle per echo.
  void AddRows(std::vector<std::string> tags);

  FidoAddr node_;
  std::vector<EchoRow> rows_;
  std::vector<std::string> read_;  // replies read, newest last, at most kRememberedReplies
  std::vector<std::string> requests_;
  std::vector<std::string> newlySubscribed_;
  std::string refusal_;
  int64 requested_ = 0;
  int64 answered_ = 0;
};
