#include "interface/SeparatorItem.h"

BSeparatorItem::BSeparatorItem() : BMenuItem(true) {
  BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool) {}
