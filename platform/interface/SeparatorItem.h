#pragma once
// BSeparatorItem: a line between groups of menu items; it cannot be chosen.

#include "interface/MenuItem.h"

class BSeparatorItem : public BMenuItem {
 public:
  BSeparatorItem();
  ~BSeparatorItem() override;

  void SetEnabled(bool enabled) override;
};
