#pragma once
// AreaWin: the one window that lists the areas with their number of messages and of new ones
// (from the store's catalog, kept current by its notices) and edits each one's own stored
// settings (never the point's defaults), saving them only when a field differs; "All the
// same" gives several selected areas the settings shown. Enter or a double click on areas asks
// the application for their message lists.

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

// The command of the button "All the same", and the list's invocation (Enter, double click).
constexpr uint32 MSG_SAVE_ALL_THE_SAME = 'SAVE';
constexpr uint32 MSG_AREAS_INVOKED = 'ARin';

class AreaWin : public BWindow {
 public:
  AreaWin();  // builds, fills and shows the window
  ~AreaWin() override;

  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  // Coming to the front reads the counts again: another program (mobek-exchange) may have
  // imported meanwhile.
  void WindowActivated(bool active) override;
  // However the window goes, also when the application quits: the edits are saved first.
  void Quit() override;

  // Fills the area list with the directories of the mail directory.
  void ReadAreas();
  // Shows the area record in the controls.
  void AreaToWin();
  // Takes the controls' contents into the area record.
  void WinToArea();
  // Saves the shown area when a control differs from it; false (with an alert that names the
  // field and the area) when an address field holds no address, and nothing is saved. (Hides
  // BWindow::UpdateIfNeeded, which this window does not use.)
  bool UpdateIfNeeded();

  // For the area list: loads and shows the area of that name; when it cannot be loaded, says
  // "Area not found." and shows nothing, so that no later edit is saved into another area.
  void ShowArea(const char* name);
  void EnableAllTheSame(bool enabled);

  // The names of the character-set menu's fixed items, in their order (the empty one first).
  static const char* const kCharSetNames[15];

 private:
  bool FieldsDiffer() const;
  // Whether every address field holds an address; tells the user of the first that does not.
  bool AddressesRead();
  void ShowCounts(const BMessage* counts);
  void ReadCounts();
  void OpenAreas(const BMessage* invoked);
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
