#include "interface/ViewWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include "interface/View.h"

ViewWidget::ViewWidget(BView* view) : view_(view) {
  setAcceptDrops(true);
  // The view paints all of itself (its view colour first), so Qt need not erase behind it.
  setAttribute(Qt::WA_OpaquePaintEvent, view->ViewColor() != B_TRANSPARENT_COLOR);
}

void ViewWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  const BRect bounds = view_->Bounds();
  view_->Paint(&painter, BRect(bounds.left + area.left(), bounds.top + area.top(),
                               bounds.left + area.right(), bounds.top + area.bottom()));
}
