// An idle program sleeps in the event loop: no timers, no polling, and no drawing that asks for
// more drawing.

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "interface/Font.h"
#include "interface/ListView.h"
#include "interface/StringItem.h"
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

// A row drawn in bold, as a list marks the mail addressed to the user: it sets the drawing
// font for its text and the list's own font again after it.
class BoldRow : public BStringItem {
 public:
  explicit BoldRow(const char* text) : BStringItem(text) {}
  void DrawItem(BView* owner, BRect frame, bool complete) override {
    BFont plain;
    owner->GetFont(&plain);
    owner->SetFont(be_bold_font);
    BStringItem::DrawItem(owner, frame, complete);
    owner->SetFont(&plain);
    ++draws;
  }
  int draws = 0;
};

}  // namespace

TEST_F(GuiTest, IdleWindowsUseNoCpu) {
  auto* first = new RecordingWindow("first");
  first->AddChild(new BView(BRect(0, 0, 49, 49), "v", B_FOLLOW_ALL, B_WILL_DRAW));
  first->Show();
  // A list with bold rows, in a document window.
  auto* lists = new RecordingWindow("list", BRect(300, 60, 499, 179), B_DOCUMENT_WINDOW);
  auto* list = new BListView(BRect(0, 0, 199, 119), "rows", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
  auto* bold = new BoldRow("to me");
  list->AddItem(new BStringItem("to someone else"));
  list->AddItem(bold);
  lists->AddChild(list);
  lists->Show();
  // Every other kind of window.
  int x = 50;
  for (window_type type :
       {B_TITLED_WINDOW, B_MODAL_WINDOW, B_BORDERED_WINDOW, B_FLOATING_WINDOW, B_UNTYPED_WINDOW}) {
    auto* window = new RecordingWindow("kind", BRect(x, 300, x + 99, 379), type);
    window->AddChild(new BView(BRect(0, 0, 49, 49), "v", B_FOLLOW_ALL, B_WILL_DRAW));
    window->Show();
    x += 110;
  }
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_TRUE(driver_->WaitFor([&] { return bold->draws > 0; }));
  WakeCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  const int drawsBefore = bold->draws;
  const double before = ThreadCpuSeconds();
  // Waits for something that never comes: the loop sleeps until the time-out.
  EXPECT_FALSE(driver_->WaitFor([] { return false; }, 500));
  const double used = ThreadCpuSeconds() - before;
  QCoreApplication::instance()->removeEventFilter(&counter);
  // The time-out's own timer is the only thing that may wake the loop.
  EXPECT_LE(counter.events, 3);
  EXPECT_LT(used, 0.1);
  EXPECT_EQ(bold->draws, drawsBefore);
  // The list does not own its rows.
  ASSERT_TRUE(lists->Lock());
  for (int32 i = list->CountItems() - 1; i >= 0; --i) delete list->RemoveItem(i);
  lists->Unlock();
}
