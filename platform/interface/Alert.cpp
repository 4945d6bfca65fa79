#include "interface/Alert.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "app/Looper.h"
#include "app/MainLoop.h"
#include "interface/AlertDialog.h"
#include "interface/Window.h"

namespace {

BAlert::ShownHook& Hook() {
  static BAlert::ShownHook hook;
  return hook;
}

// A worker thread waiting for the answer to its alert.
struct WorkerWait {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int32 chosen = -1;
  BAlert* alert = nullptr;
};

std::mutex pendingMutex;
std::vector<std::shared_ptr<WorkerWait>> pending;
bool acceptingWorkers = false;  // a main loop runs that will show workers' alerts

void Finish(const std::shared_ptr<WorkerWait>& wait, int32 index) {
  std::lock_guard<std::mutex> lock(wait->mutex);
  if (wait->done) return;
  wait->done = true;
  wait->chosen = index;
  wait->answered.notify_all();
}

bool OnQtThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Answers questions of code without windows with real alerts.
class AlertAlerter : public Alerter {
 public:
  int32 Go(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, alert_kind kind) override {
    auto* alert = new BAlert(title, text, button0, button1, button2, B_WIDTH_AS_USUAL, kind);
    const int32 chosen = alert->Go();
    return chosen < 0 ? 0 : chosen;
  }
};

}  // namespace

void ShowAlert(const char* title, const char* text, alert_type kind) {
  (new BAlert(title, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, kind))->Go();
}

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : title_(title != nullptr ? title : ""),
      text_(text != nullptr ? text : ""),
      type_(type),
      width_(width) {
  for (const char* label : {button0, button1, button2}) {
    if (label == nullptr) break;
    buttons_.emplace_back(label);
  }
  if (buttons_.empty()) buttons_.emplace_back("OK");
  shortcuts_.assign(buttons_.size(), 0);
}

BAlert::~BAlert() {
  delete dialog_;
}

void BAlert::SetShortcut(int32 index, char key) {
  if (index >= 0 && index < CountButtons()) shortcuts_[static_cast<size_t>(index)] = key;
}

char BAlert::Shortcut(int32 index) const {
  if (index < 0 || index >= CountButtons()) return 0;
  return shortcuts_[static_cast<size_t>(index)];
}

const char* BAlert::ButtonLabel(int32 index) const {
  if (index < 0 || index >= CountButtons()) return nullptr;
  return buttons_[static_cast<size_t>(index)].c_str();
}

void BAlert::ChooseButton(int32 index) {
  if (dialog_ != nullptr) dialog_->Choose(index);
}

QDialog* BAlert::Dialog() const {
  return dialog_;
}

void BAlert::SetShownHookForTesting(ShownHook hook) {
  Hook() = std::move(hook);
}

int32 BAlert::Go() {
  if (dynamic_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    delete this;
    return -1;
  }
  int32 chosen = -1;
  if (OnQtThread()) {
    chosen = RunOnMainThread();
  } else {
    // Only this thread waits; the dialog lives on the main thread like every other widget.
    auto wait = std::make_shared<WorkerWait>();
    wait->alert = this;
    {
      std::lock_guard<std::mutex> lock(pendingMutex);
      if (!acceptingWorkers) {
        delete this;
        return -1;  // no main loop will ever show it
      }
      pending.push_back(wait);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait] {
          {
            std::lock_guard<std::mutex> lock(wait->mutex);
            if (wait->done) return;  // given up while this was on its way
          }
          wait->alert->ShowOnMainThread(nullptr, [wait](int32 index) { Finish(wait, index); });
        },
        Qt::QueuedConnection);
    {
      std::unique_lock<std::mutex> lock(wait->mutex);
      wait->answered.wait(lock, [&wait] { return wait->done; });
      chosen = wait->chosen;
    }
    std::lock_guard<std::mutex> lock(pendingMutex);
    std::erase(pending, wait);
  }
  delete this;
  return chosen;
}

int32 BAlert::RunOnMainThread() {
  int32 chosen = -1;
  QEventLoop loop;
  QWidget* parent = nullptr;
  if (auto* window = dynamic_cast<BWindow*>(BLooper::LooperForThread())) parent = window->Widget();
  ShowOnMainThread(parent, [&chosen, &loop](int32 index) {
    chosen = index;
    loop.exit(0);
  });
  // The calling looper's queue waits (its handler is on the stack); the others go on, since
  // waking drains them from inside this loop.
  loop.exec();
  // Messages that reached the waiting looper meanwhile are dispatched now that it is free.
  if (MainLoopBackend* backend = CurrentMainLoopBackend()) backend->Wake();
  return chosen;
}

void BAlert::ShowOnMainThread(QWidget* parent, std::function<void(int32)> done) {
  dialog_ = new AlertDialog(this, parent);
  if (parent != nullptr) dialog_->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog_, &QDialog::finished, dialog_, [this, done](int result) {
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
    done(result);
  });
  dialog_->show();
  if (Hook()) {
    QPointer<AlertDialog> shown = dialog_;
    // Inside the alert's loop, as a person would answer it after it came up.
    QMetaObject::invokeMethod(
        dialog_,
        [this, shown] {
          if (shown != nullptr && Hook()) Hook()(this);
        },
        Qt::QueuedConnection);
  }
}

void BAlert::AcceptWorkerAlerts() {
  std::lock_guard<std::mutex> lock(pendingMutex);
  acceptingWorkers = true;
}

void BAlert::AbandonWorkerAlerts() {
  std::vector<std::shared_ptr<WorkerWait>> waits;
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    acceptingWorkers = false;
    waits = pending;
  }
  for (const auto& wait : waits) {
    {
      std::lock_guard<std::mutex> lock(wait->mutex);
      if (wait->done) continue;
      // Still on the main thread, before the worker may delete the alert.
      delete wait->alert->dialog_;
      wait->alert->dialog_ = nullptr;
    }
    Finish(wait, -1);
  }
}

void InstallAlertAlerter() {
  static AlertAlerter alerter;
  SetAlerter(&alerter);
}
