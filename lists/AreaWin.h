#pragma once
// AreaWin: the one window that lists the areas and edits their settings.

#include "interface/Window.h"

class AreaWin : public BWindow {
 public:
  AreaWin();  // builds, fills and shows the window
};
