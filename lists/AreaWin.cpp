#include "lists/AreaWin.h"

// Placeholder until the area window lands.
AreaWin::AreaWin() : BWindow(BRect(100, 100, 500, 400), "Areas", B_DOCUMENT_WINDOW, 0) {
  Show();
}
