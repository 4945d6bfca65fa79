#pragma once
// BPopUpMenu: a menu that pops up by itself (Go()) or from a menu field. By default it is in
// radio mode and its holder shows the marked item's label.

#include "interface/Menu.h"

class BPopUpMenu : public BMenu {
 public:
  explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
                      menu_layout layout = B_ITEMS_IN_COLUMN);
  ~BPopUpMenu() override;

  // Shows the menu at a screen point and waits for a choice; returns the item chosen (whose
  // message is posted when deliversMessage is set), or null when the menu was closed.
  BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
                bool async = false);
};
