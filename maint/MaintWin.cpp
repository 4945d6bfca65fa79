#include "maint/MaintWin.h"

// Placeholder until the maintenance window lands.
MaintWin::MaintWin()
    : BWindow(BRect(100, 100, 400, 250), "Message Maintanaince", B_TITLED_WINDOW, 0) {
  Show();
}
