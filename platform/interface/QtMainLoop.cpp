/*
 * Drives the application's main thread from Qt's event loop. Wake() and Quit() turn requests into
 * events posted to the pump, whose handler runs on the main thread and calls HandleWake() or
 * HandleQuit(). Atomic flags carry the state that both sides touch, while loop_ is set only while
 * Run() is inside its event loop.
 */
#include "interface/QtMainLoop.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

#include "app/Alerter.h"
#include "interface/Alert.h"
#include "interface/AppIdentity.h"
#include "interface/InputRouter.h"
#include "interface/SingleLaunch.h"

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4d42);
const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::User + 0x4d43);

std::atomic<QtMainLoop*> current{nullptr};

MainLoopBackend* CreateQtMainLoop(const char* signature) {
  return new QtMainLoop(signature);
}
bool driven = false;

}  // namespace

// Lives on the main thread and receives the wake and quit events.
class QtMainLoop::Pump : public QObject {
 public:
  explicit Pump(QtMainLoop* loop) : loop_(loop) {}

  bool event(QEvent* event) override {
    // The count itself is not used; the acquire load pairs with the release in Wake() and Quit().
    loop_->posted_.load(std::memory_order_acquire);
    if (event->type() == kWakeEvent) {
      loop_->HandleWake();
      return true;
    }
    if (event->type() == kQuitEvent) {
      loop_->HandleQuit();
      return true;
    }
    return QObject::event(event);
  }

 private:
  QtMainLoop* loop_;
};

void QtMainLoop::EnsureQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // Qt keeps references to argc and argv for the life of the application.
  static int argc = 1;
  static char name[] = "mobek";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

QtMainLoop::QtMainLoop(const char* signature) : signature_(signature != nullptr ? signature : "") {
  EnsureQtApplication();
  ApplyApplicationIdentity(signature_.c_str());
  InputRouter::Install();
  pump_ = new Pump(this);
  current.store(this);
  // Alerts need widgets, so a process that runs on a plain QCoreApplication keeps its own alerter.
  if (dynamic_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    InstallAlertAlerter();
    ownsAlerter_ = true;
    BAlert::AcceptWorkerAlerts();
  }
}

QtMainLoop::~QtMainLoop() {
  SingleLaunch::Stop();
  BAlert::AbandonWorkerAlerts();
  if (ownsAlerter_) SetAlerter(nullptr);
  QtMainLoop* self = this;
  // Clears the pointer only if it still names this object; a back end created later stays current.
  current.compare_exchange_strong(self, nullptr);
  // Qt discards events still posted to the pump along with it, so none is handled after this.
  delete pump_;
}

bool QtMainLoop::Register() {
  SetMainLoopBackendFactory(&CreateQtMainLoop);
  return true;
}

QtMainLoop* QtMainLoop::Current() {
  return current.load();
}

void QtMainLoop::SetDrivenForTesting(bool value) {
  driven = value;
}

void QtMainLoop::Wake() {
  // Three wakes before the event is handled post one event: the first finds false, the other two
  // find true and return.
  if (wakePending_.exchange(true)) return;
  auto* wake = new QEvent(kWakeEvent);
  posted_.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(pump_, wake);
}

void QtMainLoop::HandleWake() {
  // Cleared first: a wake that comes while draining posts a new event, so nothing is missed.
  wakePending_.store(false);
  DrainMainThreadLoopers();
}

void QtMainLoop::Run() {
  if (!SingleLaunch::Start(signature_.c_str())) return;  // handed over to the running instance
  // A quit event handled before loop_ is set exits nothing. Without this check exec() would then
  // wait for an event already spent.
  if (driven || quitCalled_.load()) return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

void QtMainLoop::Quit() {
  // The flag is set before the event is posted, so a Run() that starts later sees it.
  quitCalled_.store(true);
  auto* quit = new QEvent(kQuitEvent);
  posted_.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(pump_, quit);
}

void QtMainLoop::HandleQuit() {
  // Null when Run() is not in its loop, for example when tests drive the events.
  if (loop_ != nullptr) loop_->exit(0);
}
