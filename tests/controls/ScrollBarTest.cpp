// Scroll bars: the value kept within the range, small and big steps from the arrows and the
// trough, the proportion, and the target view scrolled by every change of value.

#include <QScrollBar>
#include <QTextEdit>
#include <cmath>

#include "ControlsFixture.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/TextView.h"
#include "testing/ControlDriver.h"

// Drives a BScrollBar both from the program's side and from the side of the Qt bar behind it, and
// checks that the bar, the Qt widget and the scrolled view agree. The first tests pair a bar with
// a plain BView, or with no view, and go through tables of steps. The later ones let a BScrollView
// make the bar for a long text, so range and steps come from the text's layout and the tests wait
// for a usable range before reading steps. Rows of a table share one bar, and many start from the
// value the row before left, so their order matters.
class ScrollBarTest : public ControlsTest {};

// The rows build on each other. The 90 set in the fourth row survives the wider range, is pulled
// down to 50 by the range 10 to 50, and then to 0 by the empty range. A maximum below the minimum
// is raised to it, so (20, 10) is kept as 20 to 20 and the value becomes 20.
TEST_F(ScrollBarTest, ValueStaysWithinTheRange) {
  RecorderWindow* window = NewWindow();
  auto* target = new BView(BRect(0, 0, 200, 200), "target", B_FOLLOW_NONE, B_WILL_DRAW);
  auto* bar = new BScrollBar(BRect(201, 0, 215, 200), "bar", target, 0, 100, B_VERTICAL);
  window->AddChild(target);
  window->AddChild(bar);
  struct Case {
    const char* name;
    std::function<void()> act;
    float value;
    float min, max;
  } cases[] = {
      {"inside", [&] { bar->SetValue(40); }, 40, 0, 100},
      {"above the range", [&] { bar->SetValue(150); }, 100, 0, 100},
      {"below the range", [&] { bar->SetValue(-5); }, 0, 0, 100},
      {"range grows",
       [&] {
         bar->SetValue(90);
         bar->SetRange(0, 500);
       },
       90, 0, 500},
      {"range shrinks under the value", [&] { bar->SetRange(10, 50); }, 50, 10, 50},
      {"range to nothing", [&] { bar->SetRange(0, 0); }, 0, 0, 0},
      {"max below min", [&] { bar->SetRange(20, 10); }, 20, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    // No row expects -1, so a GetRange() that left its arguments alone would be noticed.
    float min = -1, max = -1;
    bar->GetRange(&min, &max);
    EXPECT_EQ(bar->Value(), c.value);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
    // The target follows the value, and the Qt bar shows it.
    EXPECT_EQ(target->Bounds().top, c.value);
    // The Qt bar counts in whole numbers, hence the cast from the float value.
    EXPECT_EQ(bar->Bar()->value(), static_cast<int>(c.value));
  }
}

// Expected values are running positions from 0: 12, then 12 + 150 = 162, then 162 - 12 = 150, then
// 0. The second page up is already at the minimum and has to stay there.
TEST_F(ScrollBarTest, ArrowsAndTroughMoveBySmallAndBigSteps) {
  RecorderWindow* window = NewWindow();
  auto* target = new BView(BRect(0, 0, 200, 200), "target", B_FOLLOW_NONE, B_WILL_DRAW);
  auto* bar = new BScrollBar(BRect(201, 0, 215, 200), "bar", target, 0, 1000, B_VERTICAL);
  window->AddChild(target);
  window->AddChild(bar);
  bar->SetSteps(12, 150);
  float small = 0, big = 0;
  bar->GetSteps(&small, &big);
  EXPECT_EQ(small, 12);
  EXPECT_EQ(big, 150);
  struct Case {
    QAbstractSlider::SliderAction action;
    float value;
  } cases[] = {
      {QAbstractSlider::SliderSingleStepAdd, 12},  {QAbstractSlider::SliderPageStepAdd, 162},
      {QAbstractSlider::SliderSingleStepSub, 150}, {QAbstractSlider::SliderPageStepSub, 0},
      {QAbstractSlider::SliderPageStepSub, 0},     {QAbstractSlider::SliderToMaximum, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // What the arrows and the trough do when clicked.
    bar->Bar()->triggerAction(c.action);
    // Asserted, not just expected, because the next row's value is counted from this one.
    ASSERT_TRUE(WaitFor([&] { return bar->Value() == c.value; }));
    EXPECT_EQ(target->Bounds().top, c.value);
  }
}

// Solving the page formula for a proportion p gives page = p * range / (1 - p). With a range of
// 300, 0.25 gives 75 / 0.75 = 100 and 0.5 gives 150 / 0.5 = 300. Proportions outside 0 to 1 are
// clamped. At 1 the formula would divide by zero, and a finite page of 300000, a thousand times
// the range, is expected instead.
TEST_F(ScrollBarTest, ProportionSizesTheKnob) {
  RecorderWindow* window = NewWindow();
  auto* bar = new BScrollBar(BRect(0, 0, 14, 200), "bar", nullptr, 0, 300, B_VERTICAL);
  window->AddChild(bar);
  struct Case {
    float proportion;
    float kept;
    int page;  // Qt's page step: knob / trough = page / (range + page)
  } cases[] = {{0.25f, 0.25f, 100}, {0.5f, 0.5f, 300}, {-1, 0, 10}, {2, 1, 300000}};
  // The big step of 10 is the page expected in the row where the proportion is kept as 0, since
  // the formula would give a page of 0 there.
  bar->SetSteps(1, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proportion);
    bar->SetProportion(c.proportion);
    EXPECT_FLOAT_EQ(bar->Proportion(), c.kept);
    EXPECT_EQ(bar->Bar()->pageStep(), c.page);
  }
}

TEST_F(ScrollBarTest, TextViewInAScrollViewKeepsTheBarInStep) {
  RecorderWindow* window = NewWindow("text", BRect(100, 100, 499, 299));
  auto* body = new BTextView(BRect(0, 0, 385, 150), "Body", BRect(0, 0, 385, 0), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_NAVIGABLE);
  auto* scroll = new BScrollView("", body, B_FOLLOW_ALL, 0, false, true);
  window->AddChild(scroll);
  std::string text;
  for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + "\n";
  body->SetText(text.c_str());
  BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
  ASSERT_NE(bar, nullptr);
  QScrollBar* inner = body->Editor()->verticalScrollBar();
  ASSERT_TRUE(WaitFor([&] {
    float min = 0, max = 0;
    bar->GetRange(&min, &max);
    // Before the text is laid out both maxima could be 0 and match, so equality alone would end
    // the wait too early.
    return max > 0 && max == inner->maximum();
  }));
  float small = 0, big = 0;
  bar->GetSteps(&small, &big);
  // The line height may be fractional, while the small step is a whole number.
  EXPECT_FLOAT_EQ(small, std::round(body->LineHeight()));
  EXPECT_GT(big, small);
  EXPECT_GT(bar->Proportion(), 0);
  EXPECT_LT(bar->Proportion(), 1);

  // A page down through the bar scrolls the text by the big step.
  bar->SetValue(bar->Value() + big);
  // Holds only because the bar still stood at 0 before the step.
  EXPECT_EQ(inner->value(), static_cast<int>(big));
  // Scrolling inside the editor moves the bar.
  inner->setValue(inner->maximum());
  float min = 0, max = 0;
  bar->GetRange(&min, &max);
  EXPECT_EQ(bar->Value(), max);
}

namespace {

// A read-only body that pages with the keys through its scroll view's bar, as a message
// window's body does.
class PagingBody : public BTextView {
 public:
  PagingBody(BRect frame)
      : BTextView(frame, "Body", BRect(0, 0, frame.Width(), 0), B_FOLLOW_ALL,
                  B_WILL_DRAW | B_NAVIGABLE) {}
  // Remembers the scroll view so that KeyDown() can reach its bar, then lets the base class do its
  // own part.
  void TargetedByScrollView(BScrollView* view) override {
    scroll = view;
    BTextView::TargetedByScrollView(view);
  }
  // Editable text, or a body outside a scroll view, keeps the normal key handling. Otherwise three
  // keys move the bar and the rest are swallowed, since the base class isn't called. There is no
  // range check here: SetValue() clamps at both ends.
  void KeyDown(const char* bytes, int32 numBytes) override {
    if (IsEditable() || scroll == nullptr) return BTextView::KeyDown(bytes, numBytes);
    BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
    float small = 0, big = 0;
    bar->GetSteps(&small, &big);
    if (bytes[0] == B_PAGE_DOWN) bar->SetValue(bar->Value() + big);
    if (bytes[0] == B_DOWN_ARROW) bar->SetValue(bar->Value() + small);
    if (bytes[0] == B_PAGE_UP) bar->SetValue(bar->Value() - big);
  }
  // Null until TargetedByScrollView() runs. The body doesn't own it.
  BScrollView* scroll = nullptr;
};

}  // namespace

TEST_F(ScrollBarTest, KeysOfAReadOnlyBodyPageThroughTheBar) {
  RecorderWindow* window = NewWindow("paging", BRect(100, 100, 499, 299));
  auto* body = new PagingBody(BRect(0, 0, 385, 150));
  auto* scroll = new BScrollView("", body, B_FOLLOW_ALL, 0, false, true);
  window->AddChild(scroll);
  ASSERT_EQ(body->scroll, scroll);
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
  body->SetText(text.c_str());
  // Without this KeyDown() would hand the keys to the base class and the bar's steps would not be
  // used.
  body->MakeEditable(false);
  BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
  ASSERT_TRUE(WaitFor([&] {
    float min = 0, max = 0;
    bar->GetRange(&min, &max);
    return max > 0;
  }));
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  body->MakeFocus();
  float small = 0, big = 0;
  // Read before the table is built, because its expected values are made of these steps.
  bar->GetSteps(&small, &big);
  QScrollBar* inner = body->Editor()->verticalScrollBar();
  struct Case {
    int key;
    float value;
  } cases[] = {{Qt::Key_PageDown, big},
               {Qt::Key_PageDown, 2 * big},
               {Qt::Key_Down, 2 * big + small},
               {Qt::Key_PageUp, big + small},
               {Qt::Key_Home, big + small}};  // other keys do nothing here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ControlDriver::PressKey(window, c.key);
    // Lets the key press be handled before the value is read. A wait for the value would prove
    // nothing for Home, which must leave it unchanged.
    ASSERT_TRUE(Settle(window));
    EXPECT_FLOAT_EQ(bar->Value(), c.value);
    EXPECT_EQ(inner->value(), static_cast<int>(c.value));
  }
  EXPECT_STREQ(body->Text(), text.c_str());
}
