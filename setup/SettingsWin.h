#pragma once
// SettingsWin: the setup tool's only window. Five labelled fields show the settings; the window
// tracks whether the user changed anything, asks before closing with unsaved changes, and saves
// by copying the fields into the application's settings and letting the application write them.

#include <array>

#include "interface/Window.h"

class BTextControl;
class PathControl;
class SetupAppl;

// Commands of the window's controls.
enum : uint32 {
  MSG_SAVE_SETTINGS = 'save',   // save, then quit if saving succeeded
  MSG_SETTING_CHANGED = 'chg',  // a field's text was changed and committed
  MSG_CANCEL_SETTINGS = 'can',  // quit without saving
};

class SettingsWin : public BWindow {
 public:
  // Builds the window from the application's settings and shows it.
  explicit SettingsWin(SetupAppl* app);

  void MessageReceived(BMessage* message) override;
  // Asks "Changes not saved. Save settings first?" when there is something to lose.
  bool QuitRequested() override;

  // Copies the five fields into the application's settings, then saves them there.
  status_t Save();

 private:
  // True when a field holds a text that the settings do not (typed but not yet committed).
  bool FieldsDiffer() const;

  // The five fields with the settings keys they show.
  struct Field {
    BTextControl* control;
    const char* key;
  };
  std::array<Field, 5> Fields() const;

  SetupAppl* app;
  PathControl* areaDirCtrl = nullptr;
  PathControl* inboundCtrl = nullptr;
  PathControl* outboundCtrl = nullptr;
  BTextControl* originCtrl = nullptr;
  BTextControl* passwordCtrl = nullptr;
  bool discarding = false;  // "Cancel & Exit" was chosen: nothing is to be kept
};
