#include "areafix/SubscriptionState.h"

#include <algorithm>
#include <cstdio>

#include "app/Message.h"
#include "store/StateFile.h"

namespace {

constexpr size_t kRememberedReplies = 200;
constexpr off_t kMaxStateBytes = 8 << 20;

// Field names of the stored state.
const char* const kNode = "Node";
const char* const kTag = "Tag";
const char* const kDescription = "Description";
const char* const kOffered = "Offered";
const char* const kLinked = "Linked";
const char* const kPending = "Pending";
const char* const kResult = "Result";
const char* const kRead = "Read";
const char* const kRefusal = "Refusal";
const char* const kRequest = "Request";
const char* const kRequested = "Requested";
const char* const kAnswered = "Answered";

}  // namespace

std::string SubscriptionState::FileName(const FidoAddr& node) {
  char name[64];
  std::snprintf(name, sizeof name, ".mobek-areafix-%d.%d.%d.%d", node.zone, node.net, node.node,
                node.point);
  return name;
}

SubscriptionState SubscriptionState::Load(const std::string& path, const FidoAddr& node) {
  SubscriptionState state;
  state.node_ = node;
  BMessage stored;
  if (LoadFlattenedFile(path, kMaxStateBytes, &stored) != B_OK) return state;
  FidoAddr storedNode;
  storedNode = stored.GetString(kNode, "");
  if (storedNode != node) return state;
  std::string tag, description;
  for (int32 i = 0; stored.FindString(kTag, i, &tag) == B_OK; ++i) {
    EchoRow row;
    row.tag = tag;
    if (stored.FindString(kDescription, i, &description) == B_OK) row.description = description;
    bool flag = false;
    if (stored.FindBool(kOffered, i, &flag) == B_OK) row.offered = flag;
    if (stored.FindBool(kLinked, i, &flag) == B_OK) row.linked = flag;
    int32 number = 0;
    if (stored.FindInt32(kPending, i, &number) == B_OK && (number == '+' || number == '-'))
      row.pending = static_cast<char>(number);
    if (stored.FindInt32(kResult, i, &number) == B_OK && number >= 0 &&
        number <= static_cast<int32>(AreaOutcome::kRefused))
      row.result = static_cast<AreaOutcome>(number);
    if (IsAreaTag(row.tag)) *state.Row(row.tag) = row;
  }
  for (int32 i = 0; stored.FindString(kRead, i, &tag) == B_OK; ++i) state.read_.push_back(tag);
  for (int32 i = 0; stored.FindString(kRequest, i, &tag) == B_OK; ++i)
    state.requests_.push_back(tag);
  state.refusal_ = stored.GetString(kRefusal, "");
  stored.FindInt64(kRequested, &state.requested_);
  stored.FindInt64(kAnswered, &state.answered_);
  return state;
}

status_t SubscriptionState::Save(const std::string& path) const {
  BMessage stored('AFIX');
  stored.AddString(kNode, node_.ToText().c_str());
  for (const EchoRow& row : rows_) {
    stored.AddString(kTag, row.tag.c_str());
    stored.AddString(kDescription, row.description.c_str());
    stored.AddBool(kOffered, row.offered);
    stored.AddBool(kLinked, row.linked);
    stored.AddInt32(kPending, row.pending);
    stored.AddInt32(kResult, static_cast<int32>(row.result));
  }
  for (const std::string& msgId : read_) stored.AddString(kRead, msgId.c_str());
  for (const std::string& msgId : requests_) stored.AddString(kRequest, msgId.c_str());
  stored.AddString(kRefusal, refusal_.c_str());
  stored.AddInt64(kRequested, requested_);
  stored.AddInt64(kAnswered, answered_);
  return SaveFlattenedFile(path, stored);
}

EchoRow* SubscriptionState::Row(const std::string& tag) {
  auto at =
      std::lower_bound(rows_.begin(), rows_.end(), tag,
                       [](const EchoRow& row, const std::string& key) { return row.tag < key; });
  if (at == rows_.end() || at->tag != tag) {
    EchoRow row;
    row.tag = tag;
    at = rows_.insert(at, row);
  }
  return &*at;
}

void SubscriptionState::AddRows(std::vector<std::string> tags) {
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  // The rows there already stay sorted in front; the new ones, sorted too, follow until merged.
  const auto known = static_cast<std::ptrdiff_t>(rows_.size());
  for (std::string& tag : tags) {
    const auto end = rows_.begin() + known;
    const auto at =
        std::lower_bound(rows_.begin(), end, tag,
                         [](const EchoRow& row, const std::string& key) { return row.tag < key; });
    if (at != end && at->tag == tag) continue;
    EchoRow row;
    row.tag = std::move(tag);
    rows_.push_back(std::move(row));
  }
  std::inplace_merge(rows_.begin(), rows_.begin() + known, rows_.end(),
                     [](const EchoRow& a, const EchoRow& b) { return a.tag < b.tag; });
}

const EchoRow* SubscriptionState::Find(const std::string& tag) const {
  const auto at =
      std::lower_bound(rows_.begin(), rows_.end(), tag,
                       [](const EchoRow& row, const std::string& key) { return row.tag < key; });
  return at != rows_.end() && at->tag == tag ? &*at : nullptr;
}

void SubscriptionState::Apply(const AreaFixReply& reply, int64 when) {
  if (reply.Empty()) return;
  answered_ = when;
  if (reply.refused) {
    refusal_ = reply.refusal;
    for (EchoRow& row : rows_) {
      if (row.pending == 0) continue;
      row.pending = 0;
      row.result = AreaOutcome::kRefused;
    }
    return;
  }
  refusal_.clear();
  if (reply.hasList) {
    for (EchoRow& row : rows_) row.offered = false;
    std::vector<std::string> tags;
    tags.reserve(reply.offered.size());
    for (const OfferedArea& area : reply.offered) tags.push_back(area.tag);
    AddRows(std::move(tags));
    for (const OfferedArea& area : reply.offered) {
      EchoRow* row = Row(area.tag);
      row->offered = true;
      if (!area.description.empty()) row->description = area.description;
      if (reply.marksLinked) row->linked = area.subscribed;
    }
  }
  if (reply.hasQuery) {
    for (EchoRow& row : rows_) row.linked = false;
    AddRows(reply.linked);
    for (const std::string& tag : reply.linked) {
      EchoRow* row = Row(tag);
      row->linked = true;
      row->offered = true;
    }
  }
  for (const RequestResult& result : reply.results) {
    EchoRow* row = Row(result.tag);
    const bool asked = row->pending == '+';
    row->pending = 0;
    row->result = result.outcome;
    if (result.outcome == AreaOutcome::kSubscribed) {
      // Only what the point asked for gets an area: a reply cannot make directories at will.
      if (asked) newlySubscribed_.push_back(row->tag);
      row->linked = true;
      row->offered = true;
    } else if (result.outcome == AreaOutcome::kUnsubscribed) {
      row->linked = false;
    }
  }
  // A query or list lists no rows that are not asked about and were never offered.
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                             [](const EchoRow& row) {
                               return !row.offered && !row.linked && row.pending == 0 &&
                                      row.result == AreaOutcome::kNone;
                             }),
              rows_.end());
}

void SubscriptionState::Requested(const std::vector<std::string>& add,
                                  const std::vector<std::string>& drop, int64 when) {
  requested_ = when;
  for (const std::string& tag : add) {
    EchoRow* row = Row(tag);
    row->pending = '+';
    row->result = AreaOutcome::kNone;
  }
  for (const std::string& tag : drop) {
    EchoRow* row = Row(tag);
    row->pending = '-';
    row->result = AreaOutcome::kNone;
  }
}

bool SubscriptionState::NoteRead(const std::string& msgId) {
  if (std::find(read_.begin(), read_.end(), msgId) != read_.end()) return true;
  read_.push_back(msgId);
  if (read_.size() > kRememberedReplies) read_.erase(read_.begin());
  return false;
}

void SubscriptionState::ForgetRequest(const std::string& msgId) {
  requests_.erase(std::remove(requests_.begin(), requests_.end(), msgId), requests_.end());
}

std::vector<std::string> SubscriptionState::TakeNewlySubscribed() {
  std::vector<std::string> taken;
  taken.swap(newlySubscribed_);
  return taken;
}
