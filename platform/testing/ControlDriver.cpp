#include "testing/ControlDriver.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/Messenger.h"
#include "interface/Button.h"
#include "interface/Control.h"
#include "interface/InputRouter.h"
#include "interface/ListView.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"
#include "interface/Window.h"

// Qt's own entry to its shortcut map, the one its test library uses for key clicks.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace ControlDriver {

namespace {

bool QueueDrained(BWindow* window) {
  return window->QueueLength() == 0 && !window->InHandler();
}

// Input may make the window quit, and a quit window is deleted, so the wait watches it through
// a messenger, which knows when its looper is gone, and never touches a deleted window.
status_t WaitUntilDrained(const BMessenger& messenger, BWindow* window) {
  return WaitUntil([&] { return !messenger.IsValid() || QueueDrained(window); }) ? B_OK
                                                                                 : B_TIMED_OUT;
}

void CollectViews(BView* view, std::vector<BView*>* into) {
  into->push_back(view);
  for (int32 i = 0; i < view->CountChildren(); i++) CollectViews(view->ChildAt(i), into);
}

BMenuItem* FindInMenu(BMenu* menu, const MenuPath& path, size_t from) {
  for (size_t step = from; menu != nullptr && step < path.size(); step++) {
    BMenuItem* found = nullptr;
    for (int32 i = 0; i < menu->CountItems(); i++) {
      BMenuItem* item = menu->ItemAt(i);
      if (!item->Action()->isSeparator() && path[step] == item->Label()) {
        found = item;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    if (step + 1 == path.size()) return found;
    menu = found->Submenu();
  }
  return nullptr;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons held,
               Qt::KeyboardModifiers keys) {
  QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::LeftButton, held,
                    keys);
  QCoreApplication::sendEvent(widget, &event);
}

bool ActionReachable(const BMenuItem* item) {
  if (!item->Action()->isEnabled()) return false;
  for (BMenu* menu = item->Menu(); menu != nullptr; menu = menu->Supermenu()) {
    if (menu->QtMenu() != nullptr && !menu->QtMenu()->isEnabled()) return false;
    if (menu->Superitem() != nullptr && !menu->Superitem()->Action()->isEnabled()) return false;
  }
  return true;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  // The timer only makes sure the loop wakes at the deadline; events wake it before that. It is
  // precise and re-armed, because a coarse timer may fire before the deadline and leave the
  // wait below with nothing to wake it.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    if (!wake.isActive()) wake.start(std::max<qint64>(1, deadline.remainingTime()));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool ActivateWindow(BWindow* window, int timeoutMs) {
  if (window == nullptr) return false;
  window->Activate(true);
  window->Widget()->activateWindow();
  return WaitUntil([window] { return QApplication::activeWindow() == window->Widget(); },
                   timeoutMs);
}

std::vector<BView*> AllViews(BWindow* window) {
  std::vector<BView*> views;
  if (window == nullptr) return views;
  for (int32 i = 0; i < window->CountChildren(); i++) CollectViews(window->ChildAt(i), &views);
  return views;
}

BView* FindViewByLabel(BWindow* window, const char* label) {
  if (label == nullptr) return nullptr;
  for (BView* view : AllViews(window)) {
    if (auto* control = dynamic_cast<BControl*>(view)) {
      if (std::strcmp(control->Label(), label) == 0) return view;
    } else if (auto* field = dynamic_cast<BMenuField*>(view)) {
      if (std::strcmp(field->Label(), label) == 0) return view;
    } else if (auto* text = dynamic_cast<BStringView*>(view)) {
      if (std::strcmp(text->Text(), label) == 0) return view;
    }
  }
  return nullptr;
}

BTextControl* FindTextControl(BWindow* window, const char* label) {
  return dynamic_cast<BTextControl*>(FindViewByLabel(window, label));
}

BMenuField* FindMenuField(BWindow* window, const char* label) {
  return dynamic_cast<BMenuField*>(FindViewByLabel(window, label));
}

std::string FieldText(BWindow* window, const char* label) {
  if (window == nullptr || !window->Lock()) return "<no field>";
  BTextControl* field = FindTextControl(window, label);
  std::string text = field != nullptr ? field->Text() : "<no field>";
  window->Unlock();
  return text;
}

std::string MarkedLabel(BMenuField* field) {
  if (field == nullptr) return "<no field>";
  BMenuItem* marked = field->Menu()->FindMarked();
  return marked != nullptr ? marked->Label() : "<none marked>";
}

status_t PressKey(BWindow* window, int qtKey, uint32 modifiers, const std::string& text) {
  if (window == nullptr) return B_BAD_VALUE;
  QWidget* target = window->Widget()->focusWidget();
  if (target == nullptr) target = window->Widget();
  QString typed = QString::fromUtf8(text.c_str());
  QKeyEvent press(QEvent::KeyPress, qtKey, InputRouter::ModifiersToQt(modifiers), typed);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, InputRouter::ModifiersToQt(modifiers), typed);
  QCoreApplication::sendEvent(target, &release);
  return B_OK;
}

status_t TypeText(BTextControl* control, const char* text, bool commit) {
  if (control == nullptr || text == nullptr || control->Window() == nullptr) return B_BAD_VALUE;
  BWindow* window = control->Window();
  if (!ActivateWindow(window)) return B_TIMED_OUT;
  control->LineEdit()->setFocus(Qt::TabFocusReason);
  if (!WaitUntil([control] { return control->LineEdit()->hasFocus(); })) return B_TIMED_OUT;
  QString characters = QString::fromUtf8(text);
  for (int i = 0; i < characters.size(); i++) {
    int units = characters.at(i).isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
    QString one = characters.mid(i, units);
    i += units - 1;
    int key = one.size() == 1 && one.at(0).unicode() < 0x80
                  ? std::toupper(static_cast<unsigned char>(one.at(0).toLatin1()))
                  : Qt::Key_unknown;
    PressKey(window, key, 0, one.toUtf8().toStdString());
  }
  if (commit) PressKey(window, Qt::Key_Return, 0, "\r");
  return WaitUntilDrained(BMessenger(window), window);
}

status_t RetypeText(BTextControl* control, const char* text, bool commit) {
  if (control == nullptr || control->Window() == nullptr) return B_BAD_VALUE;
  if (!control->Window()->Lock()) return B_ERROR;
  control->SetText("");
  control->Window()->Unlock();
  return TypeText(control, text, commit);
}

status_t LeaveField(BTextControl* control) {
  if (control == nullptr || control->Window() == nullptr) return B_BAD_VALUE;
  if (!ActivateWindow(control->Window())) return B_TIMED_OUT;
  control->LineEdit()->clearFocus();
  BWindow* window = control->Window();
  return WaitUntilDrained(BMessenger(window), window);
}

status_t ClickButton(BWindow* window, const char* label) {
  BButton* button = nullptr;
  for (BView* view : AllViews(window)) {
    auto* candidate = dynamic_cast<BButton*>(view);
    if (candidate != nullptr && std::strcmp(candidate->Label(), label) == 0) {
      button = candidate;
      break;
    }
  }
  if (button == nullptr) return B_NAME_NOT_FOUND;
  QWidget* widget = button->Widget();
  if (!widget->isEnabled()) return B_NOT_ALLOWED;
  QPoint center = widget->rect().center();
  const BMessenger messenger(window);
  SendMouse(widget, QEvent::MouseButtonPress, center, Qt::LeftButton, Qt::NoModifier);
  SendMouse(widget, QEvent::MouseButtonRelease, center, Qt::NoButton, Qt::NoModifier);
  return WaitUntilDrained(messenger, window);
}

status_t ClickRow(BListView* list, int32 index, uint32 modifiers, int32 clicks) {
  if (list == nullptr || list->Window() == nullptr) return B_BAD_VALUE;
  if (index < 0 || index >= list->CountItems()) return B_BAD_INDEX;
  BRect frame = list->ItemFrame(index);
  BRect bounds = list->Bounds();
  QPoint local(static_cast<int>(std::lround((frame.left + frame.right) / 2 - bounds.left)),
               static_cast<int>(std::lround((frame.top + frame.bottom) / 2 - bounds.top)));
  QWidget* widget = list->Widget();
  Qt::KeyboardModifiers keys = InputRouter::ModifiersToQt(modifiers);
  SendMouse(widget, QEvent::MouseButtonPress, local, Qt::LeftButton, keys);
  SendMouse(widget, QEvent::MouseButtonRelease, local, Qt::NoButton, keys);
  if (clicks >= 2) {
    SendMouse(widget, QEvent::MouseButtonDblClick, local, Qt::LeftButton, keys);
    SendMouse(widget, QEvent::MouseButtonRelease, local, Qt::NoButton, keys);
  }
  BWindow* window = list->Window();
  return WaitUntilDrained(BMessenger(window), window);
}

status_t SelectRows(BListView* list, const std::vector<int32>& rows, bool range) {
  for (size_t i = 0; i < rows.size(); i++) {
    uint32 modifiers = i == 0 ? 0u : range ? uint32{B_SHIFT_KEY} : uint32{B_COMMAND_KEY};
    status_t status = ClickRow(list, rows[i], modifiers);
    if (status != B_OK) return status;
  }
  return B_OK;
}

BMenuItem* FindMenuItem(BWindow* window, const MenuPath& path) {
  if (window == nullptr || path.empty()) return nullptr;
  std::vector<BMenu*> bars;
  if (window->KeyMenuBar() != nullptr) bars.push_back(window->KeyMenuBar());
  for (BView* view : AllViews(window))
    if (auto* bar = dynamic_cast<BMenuBar*>(view); bar != nullptr && bar != window->KeyMenuBar())
      bars.push_back(bar);
  for (BMenu* bar : bars)
    if (BMenuItem* item = FindInMenu(bar, path, 0)) return item;
  for (BView* view : AllViews(window)) {
    auto* field = dynamic_cast<BMenuField*>(view);
    if (field == nullptr || path[0] != field->Label()) continue;
    if (path.size() == 1) return field->MenuItem();
    if (BMenuItem* item = FindInMenu(field->Menu(), path, 1)) return item;
  }
  return nullptr;
}

status_t InvokeMenuItem(BWindow* window, const MenuPath& path) {
  BMenuItem* item = FindMenuItem(window, path);
  if (item == nullptr) return B_NAME_NOT_FOUND;
  if (item->Submenu() != nullptr) return B_BAD_VALUE;
  if (!ActionReachable(item)) return B_NOT_ALLOWED;
  item->Action()->trigger();
  return B_OK;
}

status_t PressShortcut(BWindow* window, char key, uint32 modifiers) {
  if (window == nullptr || key == 0) return B_BAD_VALUE;
  if (!ActivateWindow(window)) return B_TIMED_OUT;
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr || target->window() != window->Widget()) target = window->Widget();
  int qtKey = std::toupper(static_cast<unsigned char>(key));
  Qt::KeyboardModifiers keys = InputRouter::ModifiersToQt(modifiers | B_COMMAND_KEY);
  QString text(QChar::fromLatin1(key));
  if (qt_sendShortcutOverrideEvent(target, 0, qtKey, keys, text)) return B_OK;
  QKeyEvent press(QEvent::KeyPress, qtKey, keys, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, keys, text);
  QCoreApplication::sendEvent(target, &release);
  return B_OK;
}

MenuItemState ReadMenuItem(BWindow* window, const MenuPath& path) {
  MenuItemState state;
  BMenuItem* item = FindMenuItem(window, path);
  if (item == nullptr) return state;
  QAction* action = item->Action();
  state.found = true;
  state.label = action->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
  state.enabled = ActionReachable(item);
  state.marked = action->isCheckable() && action->isChecked();
  state.shortcut = action->shortcut().toString(QKeySequence::PortableText).toStdString();
  return state;
}

std::string ShownText(BTextView* view) {
  if (view == nullptr) return std::string();
  return view->Editor()->toPlainText().toUtf8().toStdString();
}

std::string ShownText(BTextControl* control) {
  if (control == nullptr) return std::string();
  return control->LineEdit()->displayText().toUtf8().toStdString();
}

QImage Grab(BView* view) {
  if (view == nullptr) return QImage();
  return view->Widget()->grab().toImage();
}

}  // namespace ControlDriver
