#include "interface/WindowWidget.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "interface/Window.h"

WindowWidget::WindowWidget(BWindow* window) : window_(window) {
  setAcceptDrops(true);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window decides in QuitRequested(), on its own queue; Qt must not close it meanwhile.
  event->ignore();
  window_->CloseBoxClicked();
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  window_->ContentResized(static_cast<float>(event->size().width() - 1),
                          static_cast<float>(event->size().height() - 1), true);
}

void WindowWidget::moveEvent(QMoveEvent* event) {
  window_->ContentMoved(
      BPoint(static_cast<float>(geometry().x()), static_cast<float>(geometry().y())));
}

void WindowWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) window_->ActivationChanged(isActiveWindow());
  QWidget::changeEvent(event);
}
