#pragma once
// SubscriptionsWin: the echoes one node offers, ticked where the point is subscribed, with a
// filter. "Refresh" has the application send the node's AreaFix robot "%LIST" and "%QUERY";
// "Apply" sends one request of "+AREA" and "-AREA" lines for the ticks changed. The robot's
// replies are read from the point's netmail area as they arrive (the store's notices) and, when
// the window opens, by a worker that looks through that area; what they said is kept beside the
// store (areafix/SubscriptionState.h), so the window opens without a new request. An echo the
// robot subscribed the point to gets its area with the settings' defaults.

#include <map>
#include <string>
#include <vector>

#include "areafix/SubscriptionState.h"
#include "interface/Window.h"
#include "shell/ApplicationLink.h"
#include "store/AreaDefaults.h"

class BButton;
class BStringView;
class BTextControl;
class EchoList;
struct FoundReply;

// Commands of the window's own controls and worker.
enum : uint32 {
  MSG_SUBS_NODE = 'SBND',
  MSG_SUBS_FILTER = 'SBFL',
  MSG_SUBS_REFRESH = 'SBRF',
  MSG_SUBS_APPLY = 'SBAP',
  MSG_SUBS_TOGGLED = 'SBTG',
  MSG_SUBS_SCANNED = 'SBSC',
};

class SubscriptionsWin : public BWindow {
 public:
  explicit SubscriptionsWin(const AreaDefaults& defaults = AreaDefaults());
  ~SubscriptionsWin() override;

  void MessageReceived(BMessage* message) override;
  void Quit() override;  // tells the application, however the window goes

  // Tests: what the window shows now (read with the window locked).
  const SubscriptionState& State() const { return state_; }
  std::string StatusText() const;
  EchoList* List() const { return list_; }

 private:
  void UseNode(const FidoAddr& node);
  void ShowRows();
  void ShowStatus();
  void Refresh();
  void Apply();
  void Toggled(BMessage* message);
  void RequestSent(BMessage* message);
  void StoreNotice(BMessage* message);
  void TakeReply(const std::string& msgId, const std::string& text);
  void StartScan();
  void Scanned(BMessage* message);
  void HideSentPasswords();
  // Has a worker write the state (and first make the areas of echoes just `subscribed`).
  void Save(const std::vector<std::string>& subscribed = {});
  void SendRequest(const std::string& commands);
  std::string MailDirPath() const;
  std::string NetmailArea() const;
  // Whether the user wants `row` ticked: a change of theirs, else what the robot said.
  bool Wanted(const EchoRow& row) const;
  // What the row's last column says: the user's change, the request on its way, else the
  // robot's last word.
  std::string RowStatus(const EchoRow& row) const;

  BTextControl* nodeField_ = nullptr;
  BTextControl* filterField_ = nullptr;
  EchoList* list_ = nullptr;
  BStringView* status_ = nullptr;
  BButton* refresh_ = nullptr;
  BButton* apply_ = nullptr;

  AreaDefaults defaults_;
  FidoAddr node_;
  SubscriptionState state_;
  std::map<std::string, bool> ticks_;            // the ticks the user changed and did not apply yet
  std::vector<std::string> sentAdd_, sentDrop_;  // the lines of the request on its way
  std::string problem_;                          // why the last request could not be sent
  bool waiting_ = false;                         // a request is on its way to the application
  uint32 scan_ = 0;                              // the scan whose result counts
  ApplicationLink link_;
};
