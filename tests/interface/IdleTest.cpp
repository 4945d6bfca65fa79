// An idle program sleeps in the event loop: no timers, no polling.

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "interface/View.h"

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts how often the event loop wakes.
class WakeCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent*) override {
    ++events;
    return false;
  }
  int events = 0;
};

}  // namespace

TEST_F(GuiTest, IdleWindowsUseNoCpu) {
  auto* first = new RecordingWindow("first");
  first->AddChild(new BView(BRect(0, 0, 49, 49), "v", B_FOLLOW_ALL, B_WILL_DRAW));
  first->Show();
  auto* second = new RecordingWindow("second", BRect(300, 60, 499, 179));
  second->Show();
  ASSERT_TRUE(driver_->RunUntilIdle());
  WakeCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  const double before = ThreadCpuSeconds();
  // Waits for something that never comes: the loop sleeps until the time-out.
  EXPECT_FALSE(driver_->WaitFor([] { return false; }, 500));
  const double used = ThreadCpuSeconds() - before;
  QCoreApplication::instance()->removeEventFilter(&counter);
  // The time-out's own timer is the only thing that may wake the loop.
  EXPECT_LE(counter.events, 3);
  EXPECT_LT(used, 0.1);
}
