#include "testing/TestDriver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/Worker.h"
#include "interface/DragDrop.h"
#include "interface/FilePanel.h"
#include "interface/InputRouter.h"
#include "interface/QtMainLoop.h"
#include "interface/View.h"
#include "interface/Window.h"

struct TestDriver::Drag {
  std::unique_ptr<QMimeData> data;
  BView* source;
};

namespace {

QWidget* KeyTarget(BWindow* window) {
  QWidget* focused = window->Widget()->focusWidget();
  if (focused != nullptr) return focused;
  return window->TopView()->Widget();
}

QPoint WidgetPoint(BView* view, BPoint where) {
  const BRect bounds = view->Bounds();
  return QPoint(static_cast<int>(where.x - bounds.left), static_cast<int>(where.y - bounds.top));
}

// Set while WaitFor may sleep; the first looper activity after it posts one event that ends the
// sleep, since a worker's message or end wakes no Qt event loop by itself.
const QEvent::Type kActivityEvent = static_cast<QEvent::Type>(QEvent::User + 0x4d44);
std::atomic<bool> waitingForActivity{false};

void WakeOnLooperActivity() {
  // The main thread is awake and looks at the condition after each round of events; posting
  // from it as well would race, unseen by ThreadSanitizer in Qt's own locking, with a worker's
  // wake of the main loop.
  if (IsMainThread() || !waitingForActivity.exchange(false)) return;
  if (QCoreApplication* app = QCoreApplication::instance())
    QCoreApplication::postEvent(app, new QEvent(kActivityEvent));
}

}  // namespace

void TestDriver::Prepare() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QtMainLoop::SetDrivenForTesting(true);
  QtMainLoop::EnsureQtApplication();
}

TestDriver::TestDriver(BApplication* app) : app_(app) {
  BAlert::SetShownHookForTesting([this](BAlert* alert) { AlertShown(alert); });
  SetLooperActivityHookForTesting(&WakeOnLooperActivity);
}

TestDriver::~TestDriver() {
  SetLooperActivityHookForTesting(nullptr);
  waitingForActivity.store(false);
  BAlert::SetShownHookForTesting(nullptr);
  DragDrop::SetDragHookForTesting(nullptr);
}

bool TestDriver::Start(int timeoutMs) {
  app_->Run();
  return RunUntilIdle(timeoutMs);
}

bool TestDriver::IsIdle() const {
  // The application's handler may be the one waiting (the main thread then holds its lock).
  if (app_->QueueLength() > 0 && !app_->IsLocked()) return false;
  // A window whose handler waits (in an alert) holds its queue: that is idle too.
  for (BWindow* window : Windows()) {
    if (window->QueueLength() > 0 && !window->InHandler()) return false;
  }
  return true;
}

bool TestDriver::RunUntilIdle(int timeoutMs) {
  return WaitFor([this] { return IsIdle(); }, timeoutMs);
}

bool TestDriver::RunUntilWorkersDone(int timeoutMs) {
  // A job on a worker posts its result when it ends, so idle counts only once none runs.
  return WaitFor([this] { return Worker::CountRunning() == 0 && IsIdle(); }, timeoutMs);
}

bool TestDriver::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  // Wakes the wait below at the deadline; every other wake is an event that came.
  QTimer alarm;
  alarm.setSingleShot(true);
  alarm.setTimerType(Qt::PreciseTimer);
  for (;;) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Armed before the condition is read, so activity between the two still ends the sleep.
    waitingForActivity.store(true);
    if (condition()) break;
    if (deadline.hasExpired()) {
      waitingForActivity.store(false);
      return false;
    }
    if (!alarm.isActive()) alarm.start(std::max<qint64>(1, deadline.remainingTime()));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  waitingForActivity.store(false);
  return true;
}

bool TestDriver::QuitCalled() const {
  QtMainLoop* loop = QtMainLoop::Current();
  return loop != nullptr && loop->QuitCalled();
}

std::vector<BWindow*> TestDriver::Windows() const {
  std::vector<BWindow*> windows;
  for (int32 i = 0; i < app_->CountWindows(); ++i) {
    if (auto* window = dynamic_cast<BWindow*>(app_->WindowAt(i))) windows.push_back(window);
  }
  return windows;
}

BWindow* TestDriver::FindWindow(const char* title) const {
  for (BWindow* window : Windows()) {
    if (std::string(window->Title()) == title) return window;
  }
  return nullptr;
}

BView* TestDriver::FindView(BWindow* window, const char* name) {
  return window != nullptr ? window->FindView(name) : nullptr;
}

void TestDriver::SendKey(BWindow* window, int qtKey, uint32 modifiers, const std::string& text) {
  QWidget* target = KeyTarget(window);
  const Qt::KeyboardModifiers held = InputRouter::ModifiersToQt(modifiers);
  const QString qtText = QString::fromStdString(text);
  QKeyEvent press(QEvent::KeyPress, qtKey, held, qtText);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, held, qtText);
  QCoreApplication::sendEvent(KeyTarget(window), &release);
  RunUntilIdle();
}

void TestDriver::TypeText(BWindow* window, const std::string& text) {
  const QString all = QString::fromStdString(text);
  for (QChar c : all) {
    int key = c.toUpper().unicode();
    if (c == '\n') key = Qt::Key_Return;
    SendKey(window, key, c.isUpper() ? static_cast<uint32>(B_SHIFT_KEY) : 0u,
            c == '\n' ? std::string("\r") : QString(c).toStdString());
  }
}

void TestDriver::PressShortcut(BWindow* window, char key, uint32 modifiers) {
  const int qtKey = std::isalpha(static_cast<unsigned char>(key))
                        ? Qt::Key_A + (std::tolower(static_cast<unsigned char>(key)) - 'a')
                        : static_cast<int>(key);
  SendKey(window, qtKey, modifiers | B_COMMAND_KEY);
}

void TestDriver::SendMouse(BView* view, BPoint where, QEvent::Type type, bool held) {
  QWidget* base = view->Widget();
  const QPoint local = WidgetPoint(view, where);
  QWidget* target = base->childAt(local);
  if (target == nullptr) target = base;
  const QPointF position = target->mapFrom(base, local);
  const QPointF global = target->mapToGlobal(position);
  QMouseEvent event(type, position, global, Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

void TestDriver::Click(BView* view, BPoint where, int clicks) {
  for (int i = 0; i < clicks; ++i) {
    SendMouse(view, where, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, true);
    SendMouse(view, where, QEvent::MouseButtonRelease, false);
  }
  RunUntilIdle();
}

void TestDriver::Press(BView* view, BPoint where) {
  SendMouse(view, where, QEvent::MouseButtonPress, true);
  RunUntilIdle();
}

void TestDriver::Release(BView* view, BPoint where) {
  SendMouse(view, where, QEvent::MouseButtonRelease, false);
  RunUntilIdle();
}

void TestDriver::MovePointer(BView* view, BPoint where, bool held) {
  // The widget that was pressed keeps the pointer, as Qt's implicit grab does for a real hand.
  QWidget* target = view->Widget();
  const QPointF position = WidgetPoint(view, where);
  const QPointF global = target->mapToGlobal(position);
  QMouseEvent event(QEvent::MouseMove, position, global, Qt::NoButton,
                    held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
  RunUntilIdle();
}

void TestDriver::DragPointer(BView* view, BPoint from, BPoint to) {
  Press(view, from);
  constexpr int kSteps = 4;
  for (int i = 1; i <= kSteps; ++i) {
    const float t = static_cast<float>(i) / kSteps;
    MovePointer(view, BPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
  }
  Release(view, to);
}

void TestDriver::CloseWindow(BWindow* window) {
  window->Widget()->close();
  RunUntilIdle();
}

void TestDriver::DropFiles(BWindow* window, BView* view, const std::vector<std::string>& paths,
                           BPoint where) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  BView* target = view != nullptr ? view : window->TopView();
  DropData(target->Widget(), data, where);
}

void TestDriver::DropData(QWidget* target, const QMimeData& data, BPoint where) {
  BView* view = BView::ViewForWidget(target);
  const QPoint local = view != nullptr
                           ? WidgetPoint(view, where)
                           : QPoint(static_cast<int>(where.x), static_cast<int>(where.y));
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  RunUntilIdle();
}

void TestDriver::CaptureDrags() {
  DragDrop::SetDragHookForTesting([this](std::unique_ptr<QMimeData> data, BView* source) {
    auto drag = std::make_unique<Drag>();
    drag->data = std::move(data);
    drag->source = source;
    drags_.push_back(std::move(drag));
  });
}

const QMimeData* TestDriver::DragData(int32 index) const {
  if (index < 0 || index >= CountDrags()) return nullptr;
  return drags_[static_cast<size_t>(index)]->data.get();
}

BView* TestDriver::DragSource(int32 index) const {
  if (index < 0 || index >= CountDrags()) return nullptr;
  return drags_[static_cast<size_t>(index)]->source;
}

void TestDriver::DropDrag(int32 index, BWindow* window, BView* view, BPoint where) {
  const QMimeData* data = DragData(index);
  if (data == nullptr) {
    ADD_FAILURE() << "no drag " << index << " to drop";
    return;
  }
  BView* target = view != nullptr ? view : window->TopView();
  DropData(target->Widget(), *data, where);
}

void TestDriver::AnswerAlert(int32 index) {
  answers_.push_back([index](const AlertRecord&) { return index; });
}

void TestDriver::AnswerAlert(const std::string& buttonLabel) {
  answers_.push_back([buttonLabel](const AlertRecord& alert) {
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
      if (alert.buttons[i] == buttonLabel) return static_cast<int32>(i);
    }
    ADD_FAILURE() << "alert \"" << alert.text << "\" has no button \"" << buttonLabel << "\"";
    return static_cast<int32>(alert.buttons.size()) - 1;
  });
}

void TestDriver::AnswerAlert(AlertAnswer answer) {
  answers_.push_back(std::move(answer));
}

void TestDriver::AlertShown(BAlert* alert) {
  AlertRecord record;
  record.title = alert->Title();
  record.text = alert->Text();
  for (int32 i = 0; i < alert->CountButtons(); ++i)
    record.buttons.emplace_back(alert->ButtonLabel(i));
  record.kind = alert->Type();
  int32 chosen = alert->CountButtons() - 1;
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected alert \"" << record.title << "\": " << record.text;
  } else {
    AlertAnswer answer = std::move(answers_.front());
    answers_.erase(answers_.begin());
    chosen = answer(record);
  }
  record.chosen = chosen;
  alerts_.push_back(record);
  // A negative answer has answered the alert itself (by typing into it, say).
  if (chosen >= 0) alert->ChooseButton(chosen);
}

BFilePanel* TestDriver::ShownFilePanel() const {
  for (int32 i = BFilePanel::CountPanels() - 1; i >= 0; --i) {
    BFilePanel* panel = BFilePanel::PanelAt(i);
    if (panel->IsShowing()) return panel;
  }
  return nullptr;
}

bool TestDriver::ChooseFile(const std::string& path) {
  BFilePanel* panel = ShownFilePanel();
  if (panel == nullptr) return false;
  QFileDialog* dialog = panel->Dialog();
  // Typed into the name field, as a user would: selectFile() leaves a focused field alone.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (name == nullptr) return false;
  name->setText(QString::fromStdString(path));
  // The dialog checks the choice as its Open button would.
  QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  return RunUntilIdle();
}

bool TestDriver::CancelFilePanel() {
  BFilePanel* panel = ShownFilePanel();
  if (panel == nullptr) return false;
  panel->Dialog()->reject();
  return RunUntilIdle();
}

QImage TestDriver::Grab(BWindow* window) {
  return window->Widget()->grab().toImage();
}

bool TestDriver::GrabPng(BWindow* window, const std::string& path) {
  return Grab(window).save(QString::fromStdString(path), "PNG");
}
