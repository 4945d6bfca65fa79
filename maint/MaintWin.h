#pragma once
// MaintWin: the one maintenance window, which deletes old messages with its workers.

#include "interface/Window.h"

class MaintWin : public BWindow {
 public:
  MaintWin();  // builds and shows the window
};
