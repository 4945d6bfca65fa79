#pragma once
// MobekAppl: the reader's application object. It holds the settings for the whole run, opens
// the mail directory, turns the application-wide commands into windows and workers, and keeps
// its windows by messenger: they tell it by message that they opened, what area they show and
// that they closed (shell/ReaderProtocol.h), and it routes what one window sends another.

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/PollSchedule.h"
#include "app/QuitQuestions.h"
#include "app/WindowRoster.h"
#include "store/AreaDefaults.h"

extern const char* const APP_SIGNATURE;  // "application/x-Varnok-Mobek"

class ExchangeRunner;

class MobekAppl : public BApplication {
 public:
  // Reads the settings file of the program's folder and opens the mail directory it names.
  MobekAppl();
  ~MobekAppl() override;

  void MessageReceived(BMessage* message) override;
  // Lets every editing message window ask its discard question first ("Keep" cancels the
  // quit), then writes the open windows into the settings file.
  bool QuitRequested() override;
  // Restores the archived windows, or opens one empty message window; with no mail directory,
  // tells the user and quits.
  void ReadyToRun() override;
  // Files opened with the program or dropped on it go to the current message window.
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;

  // The current message window, which read and write requests go to (read with the
  // application locked).
  BMessenger CurrentMessageWindow() const { return msgWin_; }

  // Tests: called on the application's thread whenever a read or write request or opened files
  // are posted to a message window. Null removes the hook.
  using ForwardHook = std::function<void(const BMessenger& window, const BMessage& message)>;
  static void SetForwardHookForTesting(ForwardHook hook);

  // Polls, imports and exports, and the status window they report to (read with the
  // application locked).
  ExchangeRunner* Exchange() const { return exchange_.get(); }
  // The schedule of "Poll every N minutes" (tests hand it their clock).
  PollSchedule* Schedule() { return &schedule_; }

  BMessage settings;  // the settings file as read at start, without window entries

 private:
  // The current message window, opening an empty one when there is none.
  BMessenger CurrentMsgWin();
  void ForwardToMsgWin(const BMessage* message);
  // Routes a request of one window to the window it is meant for (shell/ReaderProtocol.h).
  void RouteRead(const BMessage* message);
  void RouteToList(const BMessage* message);
  // The area's list window brought forward, else an empty list window given the area, else a
  // new one; an empty messenger when the area cannot be found.
  BMessenger OpenArea(const std::string& area);
  // The first new message of the next area with new mail after the asker's (MSG_NEXT_AREA_NEW).
  void NextAreaWithNew(const BMessage* request);
  void OpenSearch(const BMessage* request);
  void WindowNotice(const BMessage* notice);
  void ActivateNextWindow();
  bool AnyWindowOpen() const;
  // A poll, an import or an export, asked for by the user or, for a poll, by the schedule.
  void StartExchange(uint32 what, bool asked);
  // Reads the settings file afresh; the windows hear of changed defaults.
  void RefreshSettings();
  void SendDefaults(const BMessenger& window) const;
  // Stores a subscriptions window's request to an AreaFix robot with the settings' password and
  // exports it; the window hears how it went.
  void SendToRobot(const BMessage* request);
  // The worker's answer to SendToRobot: passed on to the window, then the export starts.
  void RobotRequestSent(BMessage* answer);
  // Compiles the nodelist of the settings into its index beside the store, on a worker.
  void UpdateNodelist();
  void NodelistDone();

  std::string programDir_;
  bool mailDirOpen_ = false;
  QuitQuestions quitQuestions_;
  bool quitAgreed_ = false;  // every editing window let the next quit request through
  // The current message window and the one area and maintenance windows; a messenger that no
  // longer reaches its window counts as none.
  BMessenger msgWin_;
  BMessenger areaWin_;
  BMessenger maintWin_;
  BMessenger subsWin_;
  BMessenger chooserWin_;
  BMessenger searchWin_;
  WindowRoster roster_;
  AreaDefaults defaults_;  // as last sent to the windows
  std::unique_ptr<ExchangeRunner> exchange_;
  PollSchedule schedule_;
  bool nodelistCompiling_ = false;  // a worker compiles the nodelist now
  bool nodelistAgain_ = false;      // asked for again meanwhile
};
