/*
 * Supplies the fixed colours of the interface and translates the keyboard modifiers that Qt
 * reports into the kit's own bits.
 */
#include "interface/InterfaceDefs.h"

#include <QGuiApplication>

#include "interface/InputRouter.h"

rgb_color ui_color(color_which which) {
  switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_CONTROL_BACKGROUND_COLOR:
      return make_color(216, 216, 216);
    case B_MENU_BACKGROUND_COLOR:
      return make_color(219, 219, 219);
    case B_MENU_SELECTION_BACKGROUND_COLOR:
      return make_color(115, 120, 184);
    case B_DOCUMENT_BACKGROUND_COLOR:
    case B_SHINE_COLOR:
      return make_color(255, 255, 255);
    case B_NAVIGATION_BASE_COLOR:
    case B_CONTROL_HIGHLIGHT_COLOR:
      return make_color(0, 0, 229);
    case B_SHADOW_COLOR:
    case B_PANEL_TEXT_COLOR:
    case B_MENU_ITEM_TEXT_COLOR:
    case B_DOCUMENT_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
      return make_color(0, 0, 0);
  }
  // Every enumerator has a case above, so only a number cast to color_which gets here.
  return make_color(0, 0, 0);
}

uint32 modifiers() {
  // Callers may ask before the application object exists; no keys count as held then.
  if (QGuiApplication::instance() == nullptr) return 0;
  return InputRouter::ModifiersFromQt(QGuiApplication::keyboardModifiers());
}
