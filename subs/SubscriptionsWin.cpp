#include "subs/SubscriptionsWin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/Worker.h"
#include "areafix/AreaFixRequest.h"
#include "areafix/AreaFixSending.h"
#include "areafix/ReplyScan.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/MenuBar.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "nodelist/AddressLookup.h"
#include "shell/ReaderAlert.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/AreaOrder.h"
#include "store/CaseFold.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "subs/EchoItem.h"
#include "subs/EchoList.h"
#include "subs/StateSaver.h"

namespace {

constexpr float kWidth = 580;
constexpr float kHeight = 400;
constexpr float kSpacing = 5;
constexpr float kButtonWidth = 90;

const char* const kScanField = "scan";
const char* const kReplyId = "MsgID";
const char* const kReplyText = "text";

std::string TimeText(int64 when) {
  const time_t seconds = static_cast<time_t>(when);
  struct tm local;
  char text[32] = "";
  if (localtime_r(&seconds, &local) != nullptr)
    std::strftime(text, sizeof text, "%a %d %b %H:%M", &local);
  return text;
}

// A node as its sysop writes it: the point only when there is one.
std::string NodeText(const FidoAddr& node) {
  if (node.IsEmpty()) return "";
  char text[32];
  if (node.point != 0)
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", node.zone, node.net, node.node, node.point);
  else
    std::snprintf(text, sizeof text, "%d:%d/%d", node.zone, node.net, node.node);
  return text;
}

}  // namespace

SubscriptionsWin::SubscriptionsWin(const AreaDefaults& defaults)
    : BWindow(BRect(120, 120, 120 + kWidth - 1, 120 + kHeight + 19 - 1), "Subscriptions",
              B_TITLED_WINDOW, 0),
      defaults_(defaults),
      link_(this, WindowKind::kSubscriptions) {
  Lock();
  link_.Opened();
  BMenuBar* menuBar = AddSharedMenuBar(this);
  BView* container =
      new BView(BRect(0, 19, kWidth - 1, 19 + kHeight - 1), "container", B_FOLLOW_ALL, B_WILL_DRAW);
  container->SetViewColor(menuBar->ViewColor());
  AddChild(container);

  const float nodeRight = 230;
  nodeField_ = new BTextControl(BRect(kSpacing, kSpacing, nodeRight, kSpacing + 1), "node", "Node",
                                "", new BMessage(MSG_SUBS_NODE));
  float width = 0, h = 0;
  nodeField_->GetPreferredSize(&width, &h);
  nodeField_->ResizeTo(nodeRight - kSpacing, h);
  nodeField_->SetDivider(std::ceil(be_plain_font->StringWidth("Node")) + 8);
  container->AddChild(nodeField_);
  filterField_ =
      new BTextControl(BRect(nodeRight + 10, kSpacing, kWidth - 1 - kSpacing, kSpacing + h),
                       "filter", "Filter", "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  filterField_->SetDivider(std::ceil(be_plain_font->StringWidth("Filter")) + 8);
  filterField_->SetModificationMessage(new BMessage(MSG_SUBS_FILTER));
  container->AddChild(filterField_);

  refresh_ = new BButton(BRect(0, 0, kButtonWidth, 1), "refresh", "Refresh",
                         new BMessage(MSG_SUBS_REFRESH), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  float buttonHeight = 0;
  refresh_->GetPreferredSize(&width, &buttonHeight);
  const float buttonTop = kHeight - kSpacing - buttonHeight;
  refresh_->MoveTo(kWidth - 2 * (kButtonWidth + kSpacing), buttonTop);
  refresh_->ResizeTo(kButtonWidth, buttonHeight);
  container->AddChild(refresh_);
  apply_ =
      new BButton(BRect(kWidth - kButtonWidth - kSpacing, buttonTop, kWidth - kSpacing,
                        buttonTop + buttonHeight),
                  "apply", "Apply", new BMessage(MSG_SUBS_APPLY), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  container->AddChild(apply_);
  status_ = new BStringView(BRect(kSpacing, buttonTop, kWidth - 2 * (kButtonWidth + kSpacing) - 10,
                                  buttonTop + buttonHeight),
                            "status", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
  container->AddChild(status_);

  // The scroll view adds its border and bar around the list.
  const float listTop = kSpacing + h + kSpacing + 2;
  const float listBottom = buttonTop - kSpacing - 2;
  list_ = new EchoList(
      BRect(kSpacing + 2, listTop, kWidth - 1 - kSpacing - 2 - B_V_SCROLL_BAR_WIDTH, listBottom),
      MSG_SUBS_TOGGLED);
  container->AddChild(new BScrollView("scroll", list_, B_FOLLOW_ALL, 0, false, true));

  SetSizeLimits(440, 32768, 220, 32768);
  UseNode(defaults_.exportAddr);
  Unlock();
  Show();
}

SubscriptionsWin::~SubscriptionsWin() = default;

std::string SubscriptionsWin::MailDirPath() const {
  const char* path = MailDir != nullptr && MailDir->InitCheck() == B_OK ? MailDir->Path() : nullptr;
  return path != nullptr ? path : "";
}

std::string SubscriptionsWin::NetmailArea() const {
  return NetmailAreaName(defaults_.yourAddr);
}

void SubscriptionsWin::UseNode(const FidoAddr& node) {
  node_ = node;
  nodeField_->SetText(NodeText(node).c_str());
  ticks_.clear();
  problem_.clear();
  ++scan_;
  state_ = node.IsEmpty() || MailDirPath().empty()
               ? SubscriptionState::Load("", node)
               : LoadLatestState(MailDirPath() + "/" + SubscriptionState::FileName(node), node);
  HideSentPasswords();
  ShowRows();
  ShowStatus();
  StartScan();
}

void SubscriptionsWin::Save(const std::vector<std::string>& subscribed) {
  if (node_.IsEmpty() || MailDirPath().empty()) return;
  SaveStateLater(MailDirPath() + "/" + SubscriptionState::FileName(node_), state_, subscribed,
                 defaults_);
}

std::string SubscriptionsWin::RowStatus(const EchoRow& row) const {
  if (const auto tick = ticks_.find(row.tag); tick != ticks_.end())
    return tick->second ? "to subscribe" : "to unsubscribe";
  if (row.pending == '+') return "subscribing…";
  if (row.pending == '-') return "unsubscribing…";
  return OutcomeText(row.result);
}

bool SubscriptionsWin::Wanted(const EchoRow& row) const {
  const auto tick = ticks_.find(row.tag);
  if (tick != ticks_.end()) return tick->second;
  if (row.pending != 0) return row.pending == '+';
  return row.linked;
}

void SubscriptionsWin::ShowRows() {
  const std::string filter = FoldedText(filterField_->Text());
  std::string selected;
  if (const EchoItem* item = list_->EchoAt(list_->CurrentSelection())) selected = item->Tag();
  list_->DeleteRows();
  // The rows go in at once: a keystroke in the filter changes the list once, not once a row.
  std::vector<BListItem*> rows;
  int32 select = -1;
  for (const EchoRow& row : state_.Rows()) {
    if (!filter.empty() && FoldedText(row.tag).find(filter) == std::string::npos &&
        FoldedText(row.description).find(filter) == std::string::npos)
      continue;
    if (row.tag == selected) select = static_cast<int32>(rows.size());
    rows.push_back(new EchoItem(row.tag, row.description, Wanted(row), RowStatus(row)));
  }
  list_->AddList(rows);
  if (select >= 0) list_->Select(select);
  apply_->SetEnabled(!ticks_.empty() && !waiting_);
  refresh_->SetEnabled(!node_.IsEmpty() && !waiting_);
}

std::string SubscriptionsWin::StatusText() const {
  if (node_.IsEmpty()) return "Type the address of your node.";
  if (waiting_) return "Sending the request…";
  if (!state_.Refusal().empty()) return "The robot refused: " + state_.Refusal();
  if (state_.Requested() > state_.Answered())
    return "Asked " + TimeText(state_.Requested()) + ", waiting for the robot's answer.";
  if (state_.Rows().empty()) return "Nothing known of this node's echoes yet: Refresh asks.";
  const size_t linked = std::count_if(state_.Rows().begin(), state_.Rows().end(),
                                      [](const EchoRow& row) { return row.linked; });
  return std::to_string(state_.Rows().size()) + " echoes, " + std::to_string(linked) +
         " subscribed; the robot answered " + TimeText(state_.Answered()) + ".";
}

void SubscriptionsWin::ShowStatus() {
  status_->SetText(StatusText().c_str());
}

void SubscriptionsWin::SendRequest(const std::string& commands) {
  if (waiting_ || node_.IsEmpty()) return;
  sentAdd_.clear();
  sentDrop_.clear();
  if (commands != ListRequestText()) {
    for (const auto& [tag, wanted] : ticks_) (wanted ? sentAdd_ : sentDrop_).push_back(tag);
  }
  BMessage request(MSG_AREAFIX_REQUEST);
  request.AddString(AREAFIX_NODE, node_.ToText().c_str());
  request.AddString(AREAFIX_COMMANDS, commands.c_str());
  request.AddMessenger(WINDOW, BMessenger(this));
  link_.PassOn(request);
  waiting_ = true;
  ShowRows();
  ShowStatus();
}

void SubscriptionsWin::Refresh() {
  SendRequest(ListRequestText());
}

void SubscriptionsWin::Apply() {
  std::vector<std::string> add, drop;
  for (const auto& [tag, wanted] : ticks_) (wanted ? add : drop).push_back(tag);
  if (add.empty() && drop.empty()) return;
  SendRequest(ChangeRequestText(add, drop));
}

void SubscriptionsWin::RequestSent(BMessage* message) {
  waiting_ = false;
  if (message->GetInt32(AREAFIX_STATUS, B_ERROR) != B_OK) {
    ShowRows();
    ShowStatus();
    ShowReaderAlert(message->GetString(AREAFIX_PROBLEM, "Error saving msg"));
    return;
  }
  int64 when = static_cast<int64>(std::time(nullptr));
  message->FindInt64(AREAFIX_WHEN, &when);
  if (sentAdd_.empty() && sentDrop_.empty()) {
    state_.ListRequested(when);
  } else {
    state_.Requested(sentAdd_, sentDrop_, when);
    for (const std::string& tag : sentAdd_) ticks_.erase(tag);
    for (const std::string& tag : sentDrop_) ticks_.erase(tag);
  }
  state_.NoteRequest(message->GetString(AREAFIX_MSGID, ""));
  Save();
  ShowRows();
  ShowStatus();
}

void SubscriptionsWin::Toggled(BMessage* message) {
  // The rows may have been shown anew since the click: the tag tells which echo it was.
  const int32 index = message->GetInt32("index", -1);
  EchoItem* item = list_->EchoAt(index);
  if (item == nullptr || item->Tag() != message->GetString("tag", "")) return;
  const EchoRow* row = state_.Find(item->Tag());
  if (row == nullptr) return;
  ticks_.erase(row->tag);
  if (item->IsTicked() != Wanted(*row)) ticks_[row->tag] = item->IsTicked();
  item->SetStatus(RowStatus(*row));
  list_->InvalidateItem(index);
  apply_->SetEnabled(!ticks_.empty() && !waiting_);
}

void SubscriptionsWin::StoreNotice(BMessage* message) {
  if (node_.IsEmpty() || NetmailArea() != message->GetString(SHOWN_AREA, "")) return;
  entry_ref ref;
  FidoMessage msg;
  if (message->FindRef("refs", &ref) != B_OK || msg.LoadHeader(ref) != B_OK) return;
  const std::vector<std::string>& requests = state_.Requests();
  if (std::find(requests.begin(), requests.end(), msg.msgId) != requests.end()) {
    HideSentPasswords();
    return;
  }
  if (state_.Requested() == 0 || !IsReplyFrom(msg.fromAddr, msg.written, node_, state_.Requested()))
    return;
  if (msg.Load(ref) == B_OK && msg.body != nullptr) TakeReply(msg.msgId, msg.body);
}

void SubscriptionsWin::TakeReply(const std::string& msgId, const std::string& text) {
  if (state_.NoteRead(msgId)) return;
  state_.Apply(ParseAreaFixReply(text), static_cast<int64>(std::time(nullptr)));
  // The echoes subscribed get their areas before any state that has read the reply is written.
  Save(state_.TakeNewlySubscribed());
  // A reply means the request has left, so its password can go from the store.
  HideSentPasswords();
  ShowRows();
  ShowStatus();
}

void SubscriptionsWin::HideSentPasswords() {
  bool changed = false;
  for (const std::string& msgId : std::vector<std::string>(state_.Requests())) {
    if (HideSentPassword(NetmailArea(), msgId) != B_OK) continue;
    state_.ForgetRequest(msgId);
    changed = true;
  }
  if (changed) Save();
}

void SubscriptionsWin::StartScan() {
  if (node_.IsEmpty() || state_.Requested() == 0 || MailDirPath().empty()) return;
  const std::string area = NetmailArea();
  const FidoAddr node = node_;
  const int64 since = state_.Requested();
  BMessage result(MSG_SUBS_SCANNED);
  result.AddInt32(kScanField, static_cast<int32>(scan_));
  Worker::Start(
      "Mobek reply scan",
      [area, node, since](const Worker&, BMessage* out) {
        for (const FoundReply& reply : FindRobotReplies(area, node, since)) {
          out->AddString(kReplyId, reply.msgId.c_str());
          out->AddString(kReplyText, reply.text.c_str());
        }
      },
      result, BMessenger(this));
}

void SubscriptionsWin::Scanned(BMessage* message) {
  if (static_cast<uint32>(message->GetInt32(kScanField, -1)) != scan_) return;
  std::string msgId, text;
  for (int32 i = 0; message->FindString(kReplyId, i, &msgId) == B_OK &&
                    message->FindString(kReplyText, i, &text) == B_OK;
       ++i)
    TakeReply(msgId, text);
}

void SubscriptionsWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_SUBS_NODE: {
      FidoAddr node;
      if (!ParseTypedAddress(nodeField_->Text(), &node)) {
        ShowReaderAlert("That is no node address: type it as zone:net/node, as 2:5020/1042.");
        nodeField_->SetText(NodeText(node_).c_str());
      } else if (node != node_) {
        UseNode(node);
      }
      break;
    }
    case MSG_SUBS_FILTER:
      ShowRows();
      break;
    case MSG_SUBS_REFRESH:
      Refresh();
      break;
    case MSG_SUBS_APPLY:
      Apply();
      break;
    case MSG_SUBS_TOGGLED:
      Toggled(message);
      break;
    case MSG_SUBS_SCANNED:
      Scanned(message);
      break;
    case MSG_AREAFIX_SENT:
      RequestSent(message);
      break;
    case MSG_AREA_DEFAULTS: {
      defaults_ = ReadAreaDefaults(*message);
      if (node_.IsEmpty() && !defaults_.exportAddr.IsEmpty()) {
        UseNode(defaults_.exportAddr);
      } else {
        ShowStatus();
      }
      break;
    }
    case MSG_MESSAGE_CHANGED:
      StoreNotice(message);
      break;
    default:
      link_.PassOn(*message);
      break;
  }
}

void SubscriptionsWin::Quit() {
  ++scan_;
  link_.Closed();
  BWindow::Quit();
}
