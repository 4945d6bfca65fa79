#pragma once
// SettingsWin: the setup tool's only window. Labelled fields show the settings: the three
// folders (each with a "Browse…" button), the outbound style, the origin, the packet password,
// the point's defaults for areas, the connection to the node that binkd makes (its address,
// host and session password, and how often the reader polls), in a group of their own the
// AreaFix password (hidden like the packet password) and the nodelist and point list files, and
// the outbounds of other networks' zones. The window tracks whether the user changed anything,
// asks before closing with unsaved changes, and saves by copying the fields into the
// application's settings and letting the application write them. It resizes in width; the
// fields stretch.

#include <memory>
#include <string>
#include <vector>

#include "app/Worker.h"
#include "interface/Window.h"

class BButton;
class BFilePanel;
class BMenuField;
class BMenuItem;
class BStringView;
class BTextControl;
class PathControl;
class SetupAppl;
class ZoneOutboundsGroup;

// Commands of the window's controls.
enum : uint32 {
  MSG_SAVE_SETTINGS = 'save',   // save, then quit if saving succeeded
  MSG_SETTING_CHANGED = 'chg',  // a field's text was changed and committed, or a choice made
  MSG_CANCEL_SETTINGS = 'can',  // quit without saving
  MSG_BROWSE_FOLDER = 'brws',   // "Browse…" beside a path field: "field" names its key
  MSG_FOLDER_CHOSEN = 'fchs',   // the panel's choice: "refs", and "field" as above
  MSG_REBUILD_INDEX = 'ridx',   // File menu "Rebuild index": the export index made anew
};

// The packet header has room for 8 bytes of password: 8 characters of plain ASCII.
inline constexpr size_t PASSWORD_BYTES = 8;

class SettingsWin : public BWindow {
 public:
  // Builds the window from the application's settings and shows it.
  explicit SettingsWin(SetupAppl* app);
  ~SettingsWin() override;

  void MessageReceived(BMessage* message) override;
  // Escape chooses "Cancel & Exit", wherever the focus is.
  void DispatchMessage(BMessage* message, BHandler* target) override;
  // Asks "Changes not saved. Save settings first?" when there is something to lose.
  bool QuitRequested() override;

  // Checks the address fields (an address that does not parse is refused with an alert and
  // B_BAD_VALUE, nothing written), copies every field into the application's settings, then
  // saves them there.
  status_t Save();

  // The panel that "Browse…" opened last, or null (tests).
  BFilePanel* FolderPanel() const { return folderPanel_.get(); }
  // True while the export index is being built on its worker (tests).
  bool BuildingIndex() const { return indexJob_ != nullptr; }

 private:
  // The text fields with the settings keys they show.
  struct Field {
    BTextControl* control;
    const char* key;
    bool path;     // a folder: "~" expands
    bool address;  // a FidoNet address: checked, stored in its text form
    // Another check of the text (null: none): false with the alert's text for a text that
    // cannot be kept.
    bool (*check)(const std::string& text, std::string* problem) = nullptr;
  };
  // A pop-up choice with its key.
  struct Choice {
    BMenuField* field;
    const char* key;
  };

  // The text that a field puts into the settings: a path expanded, an address in text form.
  // False (with the alert shown) for an address that does not parse.
  bool StoredText(const Field& field, std::string* text, bool tell) const;
  // True when a field holds a text that the settings do not (typed but not yet committed).
  bool FieldsDiffer() const;
  // binkd reads only the Binkley outbound: a connection with the flat style is refused with an
  // alert.
  bool ConnectionFitsStyle() const;
  void OpenFolderPanel(const char* key);
  void FolderChosen(BMessage* message);
  PathControl* PathField(const char* key) const;

  // The export index job (ExportIndexJob.h): started by a save or by "Rebuild index"; while it
  // runs the status line shows its progress and saving and rebuilding wait.
  struct IndexJobState;
  void IndexJobStarted(bool forSave, Worker::StopFlag stop);
  void RebuildIndex();
  void IndexJobDone(BMessage* message);
  // Stops a running job; the window quits once its end has come.
  void StopIndexJobAndQuit();

  SetupAppl* app;
  PathControl* areaDirCtrl = nullptr;
  PathControl* inboundCtrl = nullptr;
  PathControl* outboundCtrl = nullptr;
  BTextControl* originCtrl = nullptr;
  BTextControl* areafixPasswordCtrl = nullptr;
  BTextControl* passwordCtrl = nullptr;
  BTextControl* yourNameCtrl = nullptr;
  BTextControl* yourFidoCtrl = nullptr;
  BTextControl* exportToCtrl = nullptr;
  BTextControl* nodeFidoCtrl = nullptr;
  BTextControl* nodeHostCtrl = nullptr;
  BTextControl* sessionPasswordCtrl = nullptr;
  BTextControl* pollMinutesCtrl = nullptr;
  BMenuField* outboundStyleField = nullptr;
  BMenuField* charSetField = nullptr;
  std::vector<Field> fields;
  std::vector<Choice> choices;
  std::unique_ptr<BFilePanel> folderPanel_;
  bool discarding = false;  // "Cancel & Exit" was chosen: nothing is to be kept
  BStringView* indexStatus_ = nullptr;
  BButton* saveButton_ = nullptr;
  std::vector<BMenuItem*> indexBlocked_;  // menu items that wait while the job runs
  std::unique_ptr<IndexJobState> indexJob_;
  std::unique_ptr<ZoneOutboundsGroup> zoneOutbounds_;  // ZoneOutboundsGroup.h
};
