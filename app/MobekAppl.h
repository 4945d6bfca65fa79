#pragma once
// MobekAppl: the reader's application object. It holds the settings for the whole run, opens
// the mail directory, turns the application-wide commands into windows and workers and keeps
// the current message window.

#include "app/Application.h"
#include "app/Message.h"
#include "store/AreaDefaults.h"

class AreaWin;
class BMenu;
class MaintWin;
class MsgWin;

extern const char* const APP_SIGNATURE;  // "application/x-Varnok-Mobek"
extern const char* const APP_VERSION;    // "1.2.0"

class MobekAppl : public BApplication {
 public:
  MobekAppl();
  ~MobekAppl() override;

  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  void ReadyToRun() override;
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;

  // The shared File and Window entries every reader window appends to its menus.
  static void AddToFileMenu(BMenu* menu);
  static void AddToWindowMenu(BMenu* menu);

  // The running reader, or null (window tests run windows under a plain application).
  static MobekAppl* Running();
  // The point's area defaults from the settings (empty when no reader runs).
  static AreaDefaults CurrentAreaDefaults();

  // Window references: read and changed only while the application is locked; each window
  // clears its own when it closes.
  MsgWin* msgWin = nullptr;
  AreaWin* areaWin = nullptr;
  MaintWin* maintWin = nullptr;
  BMessage settings;
};
