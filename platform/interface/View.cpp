#include "interface/View.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "app/AppDefs.h"
#include "app/Errors.h"
#include "app/MainLoop.h"
#include "app/Message.h"
#include "interface/DragDrop.h"
#include "interface/InputRouter.h"
#include "interface/ViewWidget.h"
#include "interface/Window.h"

namespace {

const char kViewProperty[] = "mobek_view";

QColor ToQColor(rgb_color c) {
  return QColor(c.red, c.green, c.blue, c.alpha);
}

int Round(float value) {
  return static_cast<int>(std::lround(value));
}

// Kit rectangles include both edges; Qt's filled rectangles are width x height.
QRectF FillArea(BRect r) {
  return QRectF(r.left, r.top, r.Width() + 1, r.Height() + 1);
}

// The whole pixels of the widget that a rectangle in view coordinates touches.
QRect WidgetArea(BRect rect, BPoint origin) {
  const BRect local = rect.OffsetByCopy(-origin.x, -origin.y);
  const int left = static_cast<int>(std::floor(local.left));
  const int top = static_cast<int>(std::floor(local.top));
  const int right = static_cast<int>(std::ceil(local.right));
  const int bottom = static_cast<int>(std::ceil(local.bottom));
  return QRect(left, top, right - left + 1, bottom - top + 1);
}

bool IsMixed(const pattern& p) {
  for (uint8 byte : p.data) {
    if (byte != 0x00 && byte != 0xff) return true;
  }
  return false;
}

bool IsLow(const pattern& p) {
  for (uint8 byte : p.data) {
    if (byte != 0) return false;
  }
  return true;
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags) : BHandler(name) {
  Init(frame, name, resizingMode, flags);
  widget_ = new ViewWidget(this);
  keyTarget_ = widget_;
  widget_->setProperty(kViewProperty, QVariant::fromValue(static_cast<void*>(this)));
  widget_->setAttribute(Qt::WA_OpaquePaintEvent, true);
  if (flags & B_NAVIGABLE) widget_->setFocusPolicy(Qt::StrongFocus);
  ApplyGeometry();
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, QWidget* widget)
    : BHandler(name) {
  Init(frame, name, resizingMode, flags);
  widget_ = widget;
  keyTarget_ = widget;
  adopted_ = true;
  widget_->setProperty(kViewProperty, QVariant::fromValue(static_cast<void*>(this)));
  // File drops on a control reach its window; Qt hands drags only to widgets that accept them.
  widget_->setAcceptDrops(true);
  ApplyGeometry();
}

void BView::Init(BRect frame, const char* name, uint32 resizingMode, uint32 flags) {
  frame_ = frame;
  resizingMode_ = resizingMode;
  flags_ = flags;
  viewColor_ = make_color(255, 255, 255);
  highColor_ = make_color(0, 0, 0);
  lowColor_ = make_color(255, 255, 255);
}

BView::~BView() {
  if (window_ != nullptr || parent_ != nullptr) RemoveSelf();
  while (!children_.empty()) {
    BView* child = children_.back();
    RemoveChild(child);
    delete child;
  }
  delete widget_;
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect updateRect) {}
void BView::FrameResized(float newWidth, float newHeight) {}
void BView::FrameMoved(BPoint newPosition) {}
void BView::WindowActivated(bool active) {}
void BView::TargetedByScrollView(BScrollView* scrollView) {}
void BView::FrameChanged(BRect oldFrame, BRect newFrame) {}

void BView::MouseDown(BPoint where) {
  if (replaying_ != nullptr && IsWrapper()) ReplayMouse(replaying_);
}

void BView::MouseUp(BPoint where) {
  if (replaying_ != nullptr && IsWrapper()) ReplayMouse(replaying_);
}

void BView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {
  if (replaying_ != nullptr && IsWrapper()) ReplayMouse(replaying_);
}

void BView::KeyDown(const char* bytes, int32 numBytes) {
  if (replaying_ != nullptr && keyTarget_ != nullptr) ReplayKey(replaying_);
}

void BView::KeyUp(const char* bytes, int32 numBytes) {
  if (replaying_ != nullptr && keyTarget_ != nullptr) ReplayKey(replaying_);
}

void BView::MessageReceived(BMessage* message) {
  BHandler::MessageReceived(message);
}

// Hierarchy.

void BView::AddChild(BView* child, BView* before) {
  if (child == nullptr || child == this || child->parent_ != nullptr) return;
  auto place = std::find(children_.begin(), children_.end(), before);
  const size_t index = static_cast<size_t>(place - children_.begin());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->parent_ = this;
  child->widget_->setParent(widget_);
  if (index + 1 < children_.size()) child->widget_->stackUnder(children_[index + 1]->widget_);
  child->ApplyGeometry();
  if (!child->hidden_) child->widget_->show();
  if (window_ != nullptr) {
    child->AttachToWindow(window_);
    child->CallAttachedHooks();
  }
}

bool BView::RemoveChild(BView* child) {
  if (child == nullptr || child->parent_ != this) return false;
  if (child->window_ != nullptr) {
    child->CallDetachedHooks();
    child->DetachFromWindow();
  }
  children_.erase(std::find(children_.begin(), children_.end(), child));
  child->parent_ = nullptr;
  child->widget_->hide();
  child->widget_->setParent(nullptr);
  return true;
}

bool BView::RemoveSelf() {
  if (parent_ == nullptr) return false;
  return parent_->RemoveChild(this);
}

int32 BView::CountChildren() const {
  return static_cast<int32>(children_.size());
}

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

BView* BView::NextSibling() const {
  if (parent_ == nullptr) return nullptr;
  const auto& siblings = parent_->children_;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end() || it + 1 == siblings.end()) return nullptr;
  return *(it + 1);
}

BView* BView::PreviousSibling() const {
  if (parent_ == nullptr) return nullptr;
  const auto& siblings = parent_->children_;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end() || it == siblings.begin()) return nullptr;
  return *(it - 1);
}

BView* BView::FindView(const char* name) const {
  if (name == nullptr) return nullptr;
  for (BView* child : children_) {
    if (std::string(child->Name()) == name) return child;
    if (BView* found = child->FindView(name)) return found;
  }
  return nullptr;
}

BView* BView::Parent() const {
  if (parent_ != nullptr && window_ != nullptr && parent_ == window_->TopView()) return nullptr;
  return parent_;
}

void BView::AttachToWindow(BWindow* window) {
  window_ = window;
  window->AddHandler(this);
  // Unhandled messages go up the view tree and on to the window, as hooks expect.
  if (parent_ == nullptr || parent_ == window->TopView()) {
    SetNextHandler(window);
  } else {
    SetNextHandler(parent_);
  }
  for (BView* child : children_) child->AttachToWindow(window);
}

void BView::DetachFromWindow() {
  for (BView* child : children_) child->DetachFromWindow();
  if (window_ != nullptr) {
    if (window_->CurrentFocus() == this) widget_->clearFocus();
    window_->RemoveHandler(this);
  }
  SetNextHandler(nullptr);
  window_ = nullptr;
}

void BView::CallAttachedHooks() {
  AttachedToWindow();
  for (BView* child : children_) child->CallAttachedHooks();
  AllAttached();
}

void BView::CallDetachedHooks() {
  DetachedFromWindow();
  for (BView* child : children_) child->CallDetachedHooks();
  AllDetached();
}

// Geometry.

BRect BView::Frame() const {
  return frame_;
}

BRect BView::Bounds() const {
  return BRect(origin_.x, origin_.y, origin_.x + frame_.Width(), origin_.y + frame_.Height());
}

void BView::MoveTo(BPoint where) {
  BRect frame = frame_;
  frame.OffsetTo(where.x, where.y);
  SetFrame(frame);
}

void BView::MoveBy(float dx, float dy) {
  MoveTo(BPoint(frame_.left + dx, frame_.top + dy));
}

void BView::ResizeTo(float width, float height) {
  SetFrame(BRect(frame_.left, frame_.top, frame_.left + width, frame_.top + height));
}

void BView::ResizeBy(float dw, float dh) {
  ResizeTo(frame_.Width() + dw, frame_.Height() + dh);
}

void BView::GetPreferredSize(float* width, float* height) {
  const QSize hint = widget_->sizeHint();
  if (width != nullptr)
    *width = hint.isValid() ? static_cast<float>(hint.width() - 1) : frame_.Width();
  if (height != nullptr) {
    *height = hint.isValid() ? static_cast<float>(hint.height() - 1) : frame_.Height();
  }
}

void BView::ResizeToPreferred() {
  float width = 0;
  float height = 0;
  GetPreferredSize(&width, &height);
  ResizeTo(width, height);
}

void BView::SetFlags(uint32 flags) {
  flags_ = flags;
  if (!adopted_) widget_->setFocusPolicy((flags & B_NAVIGABLE) ? Qt::StrongFocus : Qt::NoFocus);
}

void BView::SetFrame(BRect frame) {
  const BRect old = frame_;
  if (frame == old) return;
  frame_ = frame;
  ApplyGeometry();
  const float dw = frame.Width() - old.Width();
  const float dh = frame.Height() - old.Height();
  if (dw != 0 || dh != 0) {
    for (BView* child : children_) child->ParentResized(dw, dh);
  }
  FrameChanged(old, frame);
  if ((flags_ & B_FRAME_EVENTS) && window_ != nullptr) {
    if (dw != 0 || dh != 0) {
      BMessage resized(B_VIEW_RESIZED);
      resized.AddFloat("width", frame.Width());
      resized.AddFloat("height", frame.Height());
      window_->PostInput(&resized, this);
    }
    if (frame.LeftTop() != old.LeftTop()) {
      BMessage moved(B_VIEW_MOVED);
      moved.AddPoint("where", frame.LeftTop());
      window_->PostInput(&moved, this);
    }
  }
  if ((flags_ & B_FULL_UPDATE_ON_RESIZE) && (dw != 0 || dh != 0)) Invalidate();
}

void BView::ParentResized(float dw, float dh) {
  BRect frame = frame_;
  switch (resizingMode_ & 0x000f) {
    case B_FOLLOW_RIGHT:
      frame.OffsetBy(dw, 0);
      break;
    case B_FOLLOW_LEFT_RIGHT:
      frame.right += dw;
      break;
    case B_FOLLOW_H_CENTER:
      frame.OffsetBy(dw / 2, 0);
      break;
    default:
      break;
  }
  switch (resizingMode_ & 0x00f0) {
    case B_FOLLOW_BOTTOM:
      frame.OffsetBy(0, dh);
      break;
    case B_FOLLOW_TOP_BOTTOM:
      frame.bottom += dh;
      break;
    case B_FOLLOW_V_CENTER:
      frame.OffsetBy(0, dh / 2);
      break;
    default:
      break;
  }
  SetFrame(frame);
}

void BView::ApplyGeometry() {
  if (widget_ == nullptr) return;
  const BPoint origin = parent_ != nullptr ? parent_->origin_ : BPoint();
  const int left = Round(frame_.left - origin.x);
  const int top = Round(frame_.top - origin.y);
  const int right = Round(frame_.right - origin.x);
  const int bottom = Round(frame_.bottom - origin.y);
  widget_->setGeometry(left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1));
}

void BView::ScrollTo(BPoint where) {
  if (where == origin_) return;
  origin_ = where;
  for (BView* child : children_) child->ApplyGeometry();
  Invalidate();
}

void BView::ScrollBy(float dx, float dy) {
  ScrollTo(BPoint(origin_.x + dx, origin_.y + dy));
}

BScrollBar* BView::ScrollBar(orientation direction) const {
  return direction == B_HORIZONTAL ? horizontalBar_ : verticalBar_;
}

void BView::SetScrollBar(orientation direction, BScrollBar* bar) {
  (direction == B_HORIZONTAL ? horizontalBar_ : verticalBar_) = bar;
}

BPoint BView::ConvertToParent(BPoint point) const {
  return BPoint(point.x - origin_.x + frame_.left, point.y - origin_.y + frame_.top);
}

BRect BView::ConvertToParent(BRect rect) const {
  return BRect(ConvertToParent(rect.LeftTop()), ConvertToParent(rect.RightBottom()));
}

BPoint BView::ConvertFromParent(BPoint point) const {
  return BPoint(point.x - frame_.left + origin_.x, point.y - frame_.top + origin_.y);
}

BRect BView::ConvertFromParent(BRect rect) const {
  return BRect(ConvertFromParent(rect.LeftTop()), ConvertFromParent(rect.RightBottom()));
}

BPoint BView::ConvertToScreen(BPoint point) const {
  const QPoint global = widget_->mapToGlobal(QPoint(0, 0));
  return BPoint(point.x - origin_.x + static_cast<float>(global.x()),
                point.y - origin_.y + static_cast<float>(global.y()));
}

BRect BView::ConvertToScreen(BRect rect) const {
  return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}

BPoint BView::ConvertFromScreen(BPoint point) const {
  const QPoint global = widget_->mapToGlobal(QPoint(0, 0));
  return BPoint(point.x - static_cast<float>(global.x()) + origin_.x,
                point.y - static_cast<float>(global.y()) + origin_.y);
}

BRect BView::ConvertFromScreen(BRect rect) const {
  return BRect(ConvertFromScreen(rect.LeftTop()), ConvertFromScreen(rect.RightBottom()));
}

void BView::Show() {
  if (!hidden_) return;
  hidden_ = false;
  if (parent_ != nullptr) widget_->show();
}

void BView::Hide() {
  if (hidden_) return;
  hidden_ = true;
  widget_->hide();
}

bool BView::IsHidden() const {
  for (const BView* view = this; view != nullptr; view = view->parent_) {
    if (view->hidden_) return true;
  }
  return window_ == nullptr || window_->IsHidden();
}

// Colours and fonts.

void BView::SetViewColor(rgb_color color) {
  viewColor_ = color;
  if (!adopted_) widget_->setAttribute(Qt::WA_OpaquePaintEvent, color != B_TRANSPARENT_COLOR);
  widget_->update();
}

void BView::SetFont(const BFont* font, uint32 mask) {
  if (font == nullptr) return;
  if (mask == B_FONT_ALL) {
    font_ = *font;
  } else {
    if (mask & B_FONT_FAMILY_AND_STYLE) font_.SetFamilyAndStyle(font->Family(), font->Style());
    if (mask & B_FONT_SIZE) font_.SetSize(font->Size());
    if ((mask & B_FONT_FACE) && !(mask & B_FONT_FAMILY_AND_STYLE)) font_.SetFace(font->Face());
  }
  if (painter_ != nullptr) {
    painter_->setFont(font_.ToQFont());
    return;
  }
  // A widget's new font lays it out and draws it again, so an unchanged one is left alone.
  if (adopted_) {
    const QFont qfont = font_.ToQFont();
    if (widget_->font() != qfont) widget_->setFont(qfont);
  }
}

void BView::SetFontSize(float size) {
  BFont font(font_);
  font.SetSize(size);
  SetFont(&font, B_FONT_SIZE);
}

// Drawing.

void BView::Paint(QPainter* painter, BRect updateRect) {
  if (viewColor_ != B_TRANSPARENT_COLOR) {
    painter->fillRect(painter->window(), ToQColor(viewColor_));
  }
  if (!(flags_ & B_WILL_DRAW) || window_ == nullptr) return;
  // A handler of the window is running (waiting in an alert, say): its state may be half
  // changed, so the view shows its colour now and is drawn when the handler has returned.
  if (!window_->MayDrawNow()) {
    window_->ViewWasDrawnWhileBusy();
    return;
  }
  // Another thread holds the window (the main thread must never wait for one, which may be
  // waiting for the main thread in turn): draw when it lets go.
  if (window_->LockWithTimeout(0) != B_OK) {
    window_->ViewWasDrawnWhileBusy();
    window_->RedrawWhenUnlocked();
    return;
  }
  painter->translate(-origin_.x, -origin_.y);
  {
    PainterScope scope(this, painter);
    window_->BeginDrawing();
    Draw(updateRect);
    window_->EndDrawing();
  }
  window_->Unlock();
}

BView::PainterScope::PainterScope(BView* view, QPainter* painter)
    : view_(view), previous_(view->painter_) {
  view->painter_ = painter;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setFont(view->font_.ToQFont());
}

BView::PainterScope::~PainterScope() {
  view_->painter_ = previous_;
}

namespace {

void SetPenAndBrush(QPainter* painter, const pattern& p, rgb_color high, rgb_color low,
                    float penSize, bool fill) {
  QColor color = IsLow(p) ? ToQColor(low) : ToQColor(high);
  if (fill) {
    painter->setPen(Qt::NoPen);
    if (IsMixed(p)) {
      painter->setBackgroundMode(Qt::OpaqueMode);
      painter->setBackground(ToQColor(low));
      painter->setBrush(QBrush(ToQColor(high), Qt::Dense4Pattern));
    } else {
      painter->setBrush(color);
    }
  } else {
    QPen pen(color);
    pen.setWidthF(penSize <= 1 ? 0 : penSize);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
  }
}

}  // namespace

void BView::StrokeLine(BPoint to, const pattern& p) {
  StrokeLine(penLocation_, to, p);
}

void BView::StrokeLine(BPoint from, BPoint to, const pattern& p) {
  penLocation_ = to;
  if (painter_ == nullptr) return;
  painter_->save();
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, false);
  painter_->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
  painter_->restore();
}

void BView::StrokeRect(BRect rect, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, false);
  // An aliased one-pixel pen covers both edges of a rectangle Width() x Height() in Qt's terms.
  painter_->drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
  painter_->restore();
}

void BView::FillRect(BRect rect, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, true);
  painter_->drawRect(FillArea(rect));
  painter_->restore();
}

void BView::StrokeEllipse(BRect rect, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, false);
  painter_->drawEllipse(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
  painter_->restore();
}

void BView::FillEllipse(BRect rect, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, true);
  painter_->drawEllipse(FillArea(rect));
  painter_->restore();
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, false);
  painter_->drawRoundedRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), xRadius,
                            yRadius);
  painter_->restore();
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p) {
  if (painter_ == nullptr || !rect.IsValid()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  SetPenAndBrush(painter_, p, highColor_, lowColor_, penSize_, true);
  painter_->drawRoundedRect(FillArea(rect), xRadius, yRadius);
  painter_->restore();
}

void BView::DrawString(const char* string, BPoint where) {
  if (string == nullptr) return;
  DrawString(string, static_cast<int32>(std::char_traits<char>::length(string)), where);
}

void BView::DrawString(const char* string, int32 length, BPoint where) {
  if (string == nullptr || length <= 0) {
    penLocation_ = where;
    return;
  }
  const QString text = QString::fromUtf8(string, length);
  const float advance = font_.StringWidth(string, length);
  if (painter_ != nullptr) {
    painter_->save();
    painter_->setFont(font_.ToQFont());
    painter_->setPen(ToQColor(highColor_));
    painter_->drawText(QPointF(where.x, where.y), text);
    painter_->restore();
  }
  penLocation_ = BPoint(where.x + advance, where.y);
}

void BView::DrawString(const char* string) {
  DrawString(string, penLocation_);
}

void BView::ConstrainClippingRegion(const BRect* rect) {
  if (painter_ == nullptr) return;
  if (rect == nullptr) {
    painter_->setClipping(false);
  } else {
    painter_->setClipRect(FillArea(*rect));
  }
}

void BView::Invalidate(BRect rect) {
  if (widget_ == nullptr || !rect.IsValid()) return;
  const QRect area = WidgetArea(rect, origin_);
  if (!IsMainThread()) {
    // A thread holding the window's lock may ask for a redraw; the widget is the main thread's.
    QPointer<QWidget> widget = widget_;
    QMetaObject::invokeMethod(
        widget_,
        [widget, area] {
          if (widget != nullptr) widget->update(area);
        },
        Qt::QueuedConnection);
    return;
  }
  widget_->update(area);
}

void BView::Invalidate() {
  widget_->update();
}

// Focus and mouse.

void BView::MakeFocus(bool focus) {
  QWidget* target = keyTarget_ != nullptr ? keyTarget_ : widget_;
  if (focus) {
    if (target->focusPolicy() == Qt::NoFocus) target->setFocusPolicy(Qt::StrongFocus);
    target->setFocus(Qt::OtherFocusReason);
  } else if (IsFocus()) {
    target->clearFocus();
    QWidget* focused = widget_->window()->focusWidget();
    if (focused != nullptr && ViewForWidget(focused) == this) focused->clearFocus();
  }
}

bool BView::IsFocus() const {
  // The window's focus widget counts even while the window is not active (offscreen tests).
  QWidget* focused = widget_->window()->focusWidget();
  return focused != nullptr && ViewForWidget(focused) == this;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue) {
  if (checkMessageQueue && QApplication::instance() != nullptr) {
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  }
  QPoint global;
  if (!InputRouter::LastPointerPosition(&global)) global = QCursor::pos();
  const QPoint local = widget_->mapFromGlobal(global);
  if (location != nullptr) {
    *location = BPoint(static_cast<float>(local.x()) + origin_.x,
                       static_cast<float>(local.y()) + origin_.y);
  }
  if (buttons != nullptr) *buttons = InputRouter::CurrentButtons();
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo) {
  if (message == nullptr) return;
  std::unique_ptr<QMimeData> data = DragDrop::MimeFromMessage(*message);
  if (const DragDrop::DragHook& hook = DragDrop::DragHookForTesting()) {
    hook(std::move(data), this);
    return;
  }
  auto* drag = new QDrag(widget_);
  drag->setMimeData(data.release());
  if (dragRect.IsValid()) {
    const int width = std::max(1, Round(dragRect.Width()) + 1);
    const int height = std::max(1, Round(dragRect.Height()) + 1);
    QPixmap outline(width, height);
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    painter.setPen(QColor(0, 0, 0, 160));
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.end();
    drag->setPixmap(outline);
    BPoint where;
    uint32 buttons = 0;
    GetMouse(&where, &buttons, false);
    drag->setHotSpot(QPoint(Round(where.x - dragRect.left), Round(where.y - dragRect.top)));
  }
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

BView* BView::ViewForWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant value = w->property(kViewProperty);
    if (value.isValid()) return static_cast<BView*>(value.value<void*>());
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Input messages that the window dispatches to this view.

void BView::HandleKeyMessage(BMessage* message) {
  std::string bytes;
  message->FindString("bytes", &bytes);
  BMessage* previous = replaying_;
  replaying_ = message;
  if (message->what == B_KEY_DOWN) {
    KeyDown(bytes.c_str(), static_cast<int32>(bytes.size()));
  } else {
    KeyUp(bytes.c_str(), static_cast<int32>(bytes.size()));
  }
  replaying_ = previous;
}

void BView::HandleMouseMessage(BMessage* message) {
  BPoint where;
  message->FindPoint("where", &where);
  BMessage* previous = replaying_;
  replaying_ = message;
  switch (message->what) {
    case B_MOUSE_DOWN:
      MouseDown(where);
      break;
    case B_MOUSE_UP:
      MouseUp(where);
      break;
    default:
      MouseMoved(where, B_INSIDE_VIEW, nullptr);
      break;
  }
  replaying_ = previous;
}

void BView::ReplayKey(BMessage* message) {
  if (message->what != B_KEY_DOWN && message->what != B_KEY_UP) return;
  QWidget* target = keyTarget_ != nullptr ? keyTarget_ : widget_;
  // The focused widget inside a wrapped widget (the line edit of a combo box, say) takes it.
  QWidget* focused = widget_->window()->focusWidget();
  if (focused != nullptr && ViewForWidget(focused) == this) target = focused;
  std::string text;
  message->FindString("qt:text", &text);
  QKeyEvent event(message->what == B_KEY_DOWN ? QEvent::KeyPress : QEvent::KeyRelease,
                  message->GetInt32("qt:key", 0),
                  Qt::KeyboardModifiers::fromInt(message->GetInt32("qt:modifiers", 0)),
                  QString::fromStdString(text), message->GetBool("qt:autorepeat", false));
  InputRouter::ReplayScope replay;
  QCoreApplication::sendEvent(target, &event);
}

void BView::ReplayMouse(BMessage* message) {
  BPoint where;
  if (message->FindPoint("qt:where", &where) != B_OK) return;
  const QPoint local(Round(where.x), Round(where.y));
  QWidget* target = widget_->childAt(local);
  if (target == nullptr) target = widget_;
  const QPointF position = target->mapFrom(widget_, local);
  const auto type = static_cast<QEvent::Type>(message->GetInt32("qt:type", QEvent::MouseMove));
  QMouseEvent event(type, position, target->mapToGlobal(position),
                    static_cast<Qt::MouseButton>(message->GetInt32("qt:button", 0)),
                    Qt::MouseButtons::fromInt(message->GetInt32("qt:buttons", 0)),
                    Qt::KeyboardModifiers::fromInt(message->GetInt32("qt:modifiers", 0)));
  InputRouter::ReplayScope replay;
  QCoreApplication::sendEvent(target, &event);
}
