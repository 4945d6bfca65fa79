#pragma once
// MobekAppl: the reader's application object. It holds the settings for the whole run, opens
// the mail directory, turns the application-wide commands into windows and workers and keeps
// the current message window.

#include <functional>
#include <string>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/QuitQuestions.h"
#include "store/AreaDefaults.h"

class AreaWin;
class BMenu;
class BMenuBar;
class BWindow;
class MaintWin;
class MsgWin;

extern const char* const APP_SIGNATURE;  // "application/x-Varnok-Mobek"
extern const char* const APP_VERSION;    // "1.2.0"
extern const char* const APP_TITLE;      // "Mobek": the title of every alert of the reader

class MobekAppl : public BApplication {
 public:
  // Reads the settings file of the program's folder and opens the mail directory it names.
  MobekAppl();
  ~MobekAppl() override;

  void MessageReceived(BMessage* message) override;
  // Lets every editing message window ask its discard question first, each in its own
  // handler, and consents only once all of them said "Discard" ("Keep" cancels the quit); then
  // writes the open windows into the settings file.
  bool QuitRequested() override;
  // Restores the archived windows, or opens one empty message window; with no mail directory,
  // tells the user and quits.
  void ReadyToRun() override;
  // Files opened with the program or dropped on it go to the current message window.
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;

  // The shared File and Window entries every reader window appends to its menus.
  static void AddToFileMenu(BMenu* menu);
  static void AddToWindowMenu(BMenu* menu);
  // A menu bar of just the File and Window menus, added to `window` (which is locked).
  static BMenuBar* AddSharedMenuBar(BWindow* window);

  // The running reader, or null (window tests run windows under a plain application).
  static MobekAppl* Running();
  // A closing window drops the running reader's reference to it, if it is one of the three.
  static void ForgetWindow(BWindow* window);
  // A window that the user closed as the last one ends the program; a window asked by a
  // quitting application does not ask again.
  static void EndIfLastWindow(BWindow* window);
  // The point's area defaults from the settings (empty when no reader runs).
  static AreaDefaults CurrentAreaDefaults();

  // Tests: called on the application's thread whenever a read or write request or opened files
  // are posted to a message window. Null removes the hook.
  using ForwardHook = std::function<void(MsgWin* window, const BMessage& message)>;
  static void SetForwardHookForTesting(ForwardHook hook);

  // Window references: read and changed only while the application is locked; each window
  // clears its own when it closes.
  MsgWin* msgWin = nullptr;
  AreaWin* areaWin = nullptr;
  MaintWin* maintWin = nullptr;
  BMessage settings;

 private:
  // The current message window, opening an empty one when there is none.
  MsgWin* CurrentMsgWin();
  // Posts the message unchanged to the current message window.
  void ForwardToMsgWin(const BMessage* message);
  // Drops a reference whose window is gone without clearing it (a window that the kit closed
  // at the end, or one that forgot to).
  void ForgetClosedWindows();
  void ActivateNextWindow();
  // Writes the reader's window entries into the settings file as it is on disk now.
  void SaveWindowStates();

  std::string programDir_;
  bool mailDirOpen_ = false;
  QuitQuestions quitQuestions_;
  bool quitAgreed_ = false;  // every editing window let the next quit request through
  // Each reference with the messenger made when it was set, which tells whether it still
  // names an open window.
  struct WindowTarget {
    const BWindow* window = nullptr;
    BMessenger messenger;
  };
  WindowTarget msgWinTarget_;
  WindowTarget areaWinTarget_;
  WindowTarget maintWinTarget_;
};

// Shows a modal information alert titled "Mobek" with one "OK" and waits for it.
void ShowReaderAlert(const char* text);
