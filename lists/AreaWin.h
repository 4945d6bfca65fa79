#pragma once
// AreaWin: the one window that lists the areas and edits each one's own stored settings (never
// the point's defaults), saving them only when a field differs; "All the same" gives several
// selected areas the settings shown.

#include <string>

#include "interface/Window.h"
#include "shell/ApplicationLink.h"
#include "store/FidoArea.h"

class AreaList;
class BButton;
class BMenuField;
class BMenuItem;
class BPopUpMenu;
class BTextControl;

// The command of the button "All the same".
constexpr uint32 MSG_SAVE_ALL_THE_SAME = 'SAVE';

class AreaWin : public BWindow {
 public:
  AreaWin();  // builds, fills and shows the window
  ~AreaWin() override;

  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  // However the window goes, also when the application quits: the edits are saved first.
  void Quit() override;

  // Fills the area list with the directories of the mail directory.
  void ReadAreas();
  // Shows the area record in the controls.
  void AreaToWin();
  // Takes the controls' contents into the area record.
  void WinToArea();
  // Saves the shown area when a control differs from it. (Hides BWindow::UpdateIfNeeded, which
  // this window does not use.)
  void UpdateIfNeeded();

  // For the area list: loads and shows the area of that name; when it cannot be loaded, says
  // "Area not found." and shows nothing, so that no later edit is saved into another area.
  void ShowArea(const char* name);
  void EnableAllTheSame(bool enabled);

  // The names of the character-set menu's fixed items, in their order (the empty one first).
  static const char* const kCharSetNames[15];

 private:
  bool FieldsDiffer() const;
  // Marks the character-set item of that name; a name no item has gets an item of its own.
  void MarkCharSet(const char* name);
  void SaveAllTheSame();
  void ReportFailedSaves(const std::string& names);

  BTextControl* exportField = nullptr;
  BTextControl* yourNameField = nullptr;
  BTextControl* yourFidoField = nullptr;
  BTextControl* gatewayField = nullptr;
  BTextControl* mailingListField = nullptr;
  BPopUpMenu* charSetMenu = nullptr;
  BMenuField* charSetField = nullptr;
  BMenuItem* storedSetItem = nullptr;  // the item of a stored set no other item names
  BButton* allTheSame = nullptr;
  BView* container = nullptr;
  AreaList* areaList = nullptr;
  FidoArea area;
  ApplicationLink link_;
};
