/*
 * Shows a menu at a screen point, blocks in Qt's own menu loop until it closes, and maps the
 * chosen action back to its item.
 */
#include "interface/PopUpMenu.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <cmath>

#include "interface/MenuItem.h"

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout) {
  SetRadioMode(radioMode);
  // Outside radio mode the labelFromMarked argument has no effect.
  if (radioMode) SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool, bool) {
  // Choosing an item marks it either way; its message is posted only when asked for.
  bool delivered = delivers_;
  // BMenuItem::Choose() reads this flag while exec() runs; the earlier value is put back
  // afterwards.
  delivers_ = deliversMessage;
  QAction* result = QtMenu()->exec(QPoint(static_cast<int>(std::lround(screenWhere.x)),
                                          static_cast<int>(std::lround(screenWhere.y))));
  delivers_ = delivered;
  for (int32 i = 0; i < CountItems(); i++)
    if (result != nullptr && ItemAt(i)->Action() == result) return ItemAt(i);
  return nullptr;
}
