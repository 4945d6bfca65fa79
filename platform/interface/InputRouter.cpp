/*
 * Turns Qt key, mouse and drop events into messages for the window that owns the widget. Input
 * enters through eventFilter(), which first records the buttons and pointer position in file-level
 * variables, then leaves the event to Qt if a replay is running, and otherwise hands it to
 * RouteKey(), RouteMouse() or RouteDrag(). These find the view, build a BMessage and post it with
 * PostInput(). A return of true keeps the event from the widget, while false lets Qt deliver it as
 * usual.
 */
#include "interface/InputRouter.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/OS.h"
#include "interface/DragDrop.h"
#include "interface/View.h"
#include "interface/Window.h"

namespace {

// A count, not a flag, so that scopes can nest: with two open it is 2, and closing the inner one
// leaves 1, which still holds routing off.
int replayDepth = 0;
uint32 heldButtons = 0;
// Set by the first mouse event and not cleared again; it tells "no position yet" from a real
// position of (0, 0).
bool pointerSeen = false;
QPoint pointer;

bool IsLoneModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return true;
    default:
      return false;
  }
}

// Bits add up, so left and right held together give 0x01 | 0x02 = 0x03. Buttons beyond these three
// are dropped.
uint32 ButtonsFromQt(Qt::MouseButtons held) {
  uint32 result = 0;
  if (held & Qt::LeftButton) result |= B_PRIMARY_MOUSE_BUTTON;
  if (held & Qt::RightButton) result |= B_SECONDARY_MOUSE_BUTTON;
  if (held & Qt::MiddleButton) result |= B_TERTIARY_MOUSE_BUTTON;
  return result;
}

// The view that input on `widget` belongs to, with its window; for the bare window widget the
// top view stands in.
BView* TargetView(QWidget* widget, BWindow** window) {
  BView* view = BView::ViewForWidget(widget);
  BWindow* owner = view != nullptr ? view->Window() : BWindow::WindowForWidget(widget);
  // A view that is in no window ends here too. *window is then left unwritten, so callers must
  // test the returned view before they use the window.
  if (owner == nullptr) return nullptr;
  if (view == nullptr) view = owner->TopView();
  *window = owner;
  return view;
}

}  // namespace

void InputRouter::Install() {
  static InputRouter* router = nullptr;
  // Without an application the static pointer stays null, so a call made too early does no harm
  // and a later one can still install the filter.
  if (router != nullptr || QApplication::instance() == nullptr) return;
  router = new InputRouter();
  router->setParent(QApplication::instance());
  QApplication::instance()->installEventFilter(router);
}

// The names cross over: Qt's Control becomes the command bit and Alt becomes the control bit, so
// Ctrl+Alt yields 0x02 | 0x04 = 0x06. Other Qt bits, such as the keypad flag, are lost.
uint32 InputRouter::ModifiersFromQt(Qt::KeyboardModifiers held) {
  uint32 result = 0;
  if (held & Qt::ShiftModifier) result |= B_SHIFT_KEY;
  if (held & Qt::ControlModifier) result |= B_COMMAND_KEY;
  if (held & Qt::AltModifier) result |= B_CONTROL_KEY;
  if (held & Qt::MetaModifier) result |= B_OPTION_KEY;
  return result;
}

Qt::KeyboardModifiers InputRouter::ModifiersToQt(uint32 held) {
  Qt::KeyboardModifiers result;
  if (held & B_SHIFT_KEY) result |= Qt::ShiftModifier;
  if (held & B_COMMAND_KEY) result |= Qt::ControlModifier;
  if (held & B_CONTROL_KEY) result |= Qt::AltModifier;
  if (held & B_OPTION_KEY) result |= Qt::MetaModifier;
  return result;
}

// Named keys are matched before the text is looked at, because Qt supplies text of its own for
// some of them; Return, for one, comes as a carriage return, while views expect B_RETURN (0x0a).
std::string InputRouter::KeyBytes(int qtKey, const QString& text) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return std::string(1, static_cast<char>(B_RETURN));
    case Qt::Key_Backspace:
      return std::string(1, static_cast<char>(B_BACKSPACE));
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and gives the same byte as Tab; only the "modifiers" field
    // tells the two apart.
    case Qt::Key_Backtab:
      return std::string(1, static_cast<char>(B_TAB));
    case Qt::Key_Escape:
      return std::string(1, static_cast<char>(B_ESCAPE));
    case Qt::Key_Left:
      return std::string(1, static_cast<char>(B_LEFT_ARROW));
    case Qt::Key_Right:
      return std::string(1, static_cast<char>(B_RIGHT_ARROW));
    case Qt::Key_Up:
      return std::string(1, static_cast<char>(B_UP_ARROW));
    case Qt::Key_Down:
      return std::string(1, static_cast<char>(B_DOWN_ARROW));
    case Qt::Key_Insert:
      return std::string(1, static_cast<char>(B_INSERT));
    case Qt::Key_Delete:
      return std::string(1, static_cast<char>(B_DELETE));
    case Qt::Key_Home:
      return std::string(1, static_cast<char>(B_HOME));
    case Qt::Key_End:
      return std::string(1, static_cast<char>(B_END));
    case Qt::Key_PageUp:
      return std::string(1, static_cast<char>(B_PAGE_UP));
    case Qt::Key_PageDown:
      return std::string(1, static_cast<char>(B_PAGE_DOWN));
    case Qt::Key_Space:
      return " ";
    default:
      break;
  }
  // All function keys share one byte, so a view has to read the "key" field to know which one was
  // pressed.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) {
    return std::string(1, static_cast<char>(B_FUNCTION_KEY));
  }
  if (IsLoneModifier(qtKey)) return {};
  // With Ctrl held, X11 reports control characters as the text; the key names the letter.
  const bool control = text.size() == 1 && text.at(0).unicode() < 0x20;
  // Control characters must not pass as text: Ctrl+A would arrive as 0x01, which is B_HOME. It
  // falls through to the letter range below and gives "a".
  if (!text.isEmpty() && !control) return text.toStdString();
  // Letters come out in lower case even with Shift held, so Ctrl+Shift+C gives "c". Without this
  // step the ASCII case below would return "C".
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    return std::string(1, static_cast<char>('a' + (qtKey - Qt::Key_A)));
  }
  if (qtKey > 0x20 && qtKey < 0x7f) return std::string(1, static_cast<char>(qtKey));
  return {};
}

BMessage InputRouter::KeyMessage(const QKeyEvent& event) {
  BMessage message(event.type() == QEvent::KeyPress ? B_KEY_DOWN : B_KEY_UP);
  const std::string bytes = KeyBytes(event.key(), event.text());
  message.AddString("bytes", bytes);
  // One "byte" entry per UTF-8 byte, as a signed value: "é" adds two entries, the first being
  // 0xc3, stored as -61. A key without bytes adds none.
  for (char c : bytes) message.AddInt8("byte", static_cast<int8>(c));
  message.AddInt32("modifiers", static_cast<int32>(ModifiersFromQt(event.modifiers())));
  message.AddInt32("key", event.key());
  message.AddInt64("when", system_time());
  // What a view needs to hand the very key back to the Qt widget it wraps.
  message.AddInt32("qt:key", event.key());
  message.AddInt32("qt:modifiers", static_cast<int32>(event.modifiers().toInt()));
  message.AddString("qt:text", event.text().toStdString());
  message.AddBool("qt:autorepeat", event.isAutoRepeat());
  return message;
}

// Covers only events delivered while the object lives. An event queued with postEvent() and
// delivered after the scope has ended is routed like any other.
InputRouter::ReplayScope::ReplayScope() {
  ++replayDepth;
}
InputRouter::ReplayScope::~ReplayScope() {
  --replayDepth;
}

uint32 InputRouter::CurrentButtons() {
  return heldButtons;
}

// Before the first mouse event it returns false and leaves *global alone. A null pointer is
// allowed for callers that only want to know whether a position exists.
bool InputRouter::LastPointerPosition(QPoint* global) {
  if (pointerSeen && global != nullptr) *global = pointer;
  return pointerSeen;
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event) {
  // An application-wide filter also sees events for windows and other objects that are no widgets;
  // the cast to QWidget below depends on this check.
  if (!watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt reports the buttons as they are after the event, so releasing the last button stores 0.
      heldButtons = ButtonsFromQt(mouse->buttons());
      pointer = mouse->globalPosition().toPoint();
      pointerSeen = true;
      break;
    }
    default:
      break;
  }
  // Comes after the recording above, so that the button and pointer state stays current during a
  // replay as well.
  if (replayDepth > 0) return false;
  QWidget* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return RouteKey(widget, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return RouteMouse(widget, event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return RouteDrag(widget, event);
    default:
      return false;
  }
}

bool InputRouter::RouteKey(QWidget* widget, QKeyEvent* event) {
  if (IsLoneModifier(event->key())) return false;
  BWindow* window = nullptr;
  BView* view = TargetView(widget, &window);
  if (view == nullptr) return false;
  // Shortcuts are tried on the press only, before the view sees the key. A press that triggers one
  // is not posted, but its release still goes out as B_KEY_UP.
  if (event->type() == QEvent::KeyPress && window->TriggerShortcut(event)) return true;
  BMessage message = KeyMessage(*event);
  window->PostInput(&message, view);
  return true;
}

bool InputRouter::RouteMouse(QWidget* widget, QEvent* event) {
  // Unlike keys and drops, mouse input has no top view to fall back on: events on the bare window
  // widget stay with Qt.
  BView* view = BView::ViewForWidget(widget);
  if (view == nullptr || view->Window() == nullptr) return false;
  if (view->IsWrapper() && !view->wantsMouseHooks_) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Plain views take no motion without a button, as Qt delivers none without tracking anyway.
  uint32 what = B_MOUSE_MOVED;
  // Qt sends a double-click in place of the second press, so it must count as a press too; the
  // view then gets down, up, down with "clicks" 2, up.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    what = B_MOUSE_DOWN;
  } else if (event->type() == QEvent::MouseButtonRelease) {
    what = B_MOUSE_UP;
  }
  const QPointF local = widget->mapTo(view->Widget(), mouse->position().toPoint());
  BMessage message(what);
  // Adding the origin of Bounds() turns widget pixels into view coordinates: in a view scrolled to
  // 100, a click at y 20 gives 120. "qt:where" keeps the 20.
  message.AddPoint("where", BPoint(static_cast<float>(local.x()) + view->Bounds().left,
                                   static_cast<float>(local.y()) + view->Bounds().top));
  message.AddPoint("qt:where",
                   BPoint(static_cast<float>(local.x()), static_cast<float>(local.y())));
  message.AddInt32("buttons", static_cast<int32>(ButtonsFromQt(mouse->buttons())));
  message.AddInt32("qt:button", static_cast<int32>(mouse->button()));
  message.AddInt32("qt:buttons", static_cast<int32>(mouse->buttons().toInt()));
  message.AddInt32("modifiers", static_cast<int32>(ModifiersFromQt(mouse->modifiers())));
  message.AddInt32("qt:modifiers", static_cast<int32>(mouse->modifiers().toInt()));
  message.AddInt32("qt:type", static_cast<int32>(event->type()));
  message.AddInt32("clicks", event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
  message.AddInt64("when", system_time());
  view->Window()->PostInput(&message, view);
  return true;
}

bool InputRouter::RouteDrag(QWidget* widget, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  if (!DragDrop::CanAccept(drop->mimeData())) return false;
  BWindow* window = nullptr;
  BView* view = TargetView(widget, &window);
  if (view == nullptr) return false;
  // Entering and moving drags must be accepted here, or Qt would not send the drop that follows.
  if (event->type() != QEvent::Drop) {
    drop->acceptProposedAction();
    return true;
  }
  BMessage message;
  if (!DragDrop::MessageFromMime(drop->mimeData(), &message)) return false;
  const QPoint local = widget->mapTo(view->Widget(), drop->position().toPoint());
  const BPoint where(static_cast<float>(local.x()) + view->Bounds().left,
                     static_cast<float>(local.y()) + view->Bounds().top);
  message.SetDropped(view->ConvertToScreen(where));
  drop->acceptProposedAction();
  window->PostInput(&message, view);
  return true;
}
