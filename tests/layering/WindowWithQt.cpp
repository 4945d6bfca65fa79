// Window code that reaches for Qt: it must not build, since the kit keeps Qt to itself.
#include <QWidget>

#include "interface/Window.h"

QWidget* BehindTheKitsBack(BWindow* window) {
  return window->Widget();
}
