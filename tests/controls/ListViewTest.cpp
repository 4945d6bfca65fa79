// List views: the selection hook and message (by clicks, keys and code), single and multiple
// selection, adding at places and sorting with a plain comparison, invocation, custom rows that
// draw themselves at their own heights, and scrolling to the selection.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "ControlsFixture.h"
#include "interface/ListItem.h"
#include "interface/ListView.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/StringItem.h"
#include "testing/ControlDriver.h"

using ControlDriver::ClickRow;
using ControlDriver::SelectRows;

namespace {

class CountingList : public BListView {
 public:
  CountingList(BRect frame, list_view_type type) : BListView(frame, "list", type, B_FOLLOW_ALL) {}
  void SelectionChanged() override {
    changes++;
    seen.push_back(CurrentSelection(0));
  }
  int changes = 0;
  std::vector<int32> seen;
};

// Owns the rows of a list for the length of a test.
struct Rows {
  std::vector<std::unique_ptr<BListItem>> items;
  BStringItem* Add(BListView* list, const char* text) {
    items.push_back(std::make_unique<BStringItem>(text));
    auto* item = static_cast<BStringItem*>(items.back().get());
    list->AddItem(item);
    return item;
  }
};

std::vector<int32> Selected(BListView* list) {
  std::vector<int32> rows;
  for (int32 i = 0; list->CurrentSelection(i) >= 0; i++) rows.push_back(list->CurrentSelection(i));
  return rows;
}

std::vector<std::string> Texts(BListView* list) {
  std::vector<std::string> texts;
  for (int32 i = 0; i < list->CountItems(); i++)
    texts.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
  return texts;
}

// Subject order that skips "Re: " and the like, as the message list sorts.
const char* SortKey(const char* subject) {
  if (std::strlen(subject) >= 3 && subject[2] == ':')
    return std::strlen(subject) >= 5 ? subject + 4 : "";
  return subject;
}

int CompareSubjects(const void* a, const void* b) {
  auto* first = *static_cast<BStringItem* const*>(a);
  auto* second = *static_cast<BStringItem* const*>(b);
  return std::strcmp(SortKey(first->Text()), SortKey(second->Text()));
}

}  // namespace

class ListViewTest : public ControlsTest {};

TEST_F(ListViewTest, SelectionChangesCallTheHookOnce) {
  RecorderWindow* window = NewWindow();
  auto* list = new CountingList(BRect(0, 0, 300, 280), B_SINGLE_SELECTION_LIST);
  window->AddChild(list);
  list->SetSelectionMessage(new BMessage('SELC'));
  Rows rows;
  for (const char* text : {"one", "two", "three", "four"}) rows.Add(list, text);

  struct Step {
    const char* name;
    std::function<void()> act;
    int changes;
    int32 selected;
  } steps[] = {
      {"click row 2", [&] { ClickRow(list, 2); }, 1, 2},
      {"click row 2 again", [&] { ClickRow(list, 2); }, 1, 2},
      {"select 1 by code", [&] { list->Select(1); }, 2, 1},
      {"select 1 again", [&] { list->Select(1); }, 2, 1},
      {"down arrow",
       [&] {
         list->MakeFocus();
         ControlDriver::PressKey(window, Qt::Key_Down);
       },
       3, 2},
      {"deselect all", [&] { list->DeselectAll(); }, 4, -1},
      {"deselect all again", [&] { list->DeselectAll(); }, 4, -1},
      {"remove an unselected row", [&] { list->RemoveItem(int32{3}); }, 4, -1},
      {"select 0, remove it",
       [&] {
         list->Select(0);
         list->RemoveItem(int32{0});
       },
       6, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(list->changes, step.changes);
    EXPECT_EQ(list->CurrentSelection(0), step.selected);
  }
  EXPECT_EQ(list->seen, (std::vector<int32>{2, 1, 2, -1, 0, -1}));
  EXPECT_EQ(window->With('SELC').size(), 6u);
}

TEST_F(ListViewTest, MultipleSelectionByShiftAndCommandClicks) {
  struct Case {
    list_view_type type;
    std::vector<int32> clicks;
    std::vector<uint32> modifiers;
    std::vector<int32> selected;
  } cases[] = {
      {B_MULTIPLE_SELECTION_LIST, {0, 2}, {0, B_SHIFT_KEY}, {0, 1, 2}},
      {B_MULTIPLE_SELECTION_LIST, {3, 1}, {0, B_SHIFT_KEY}, {1, 2, 3}},
      {B_MULTIPLE_SELECTION_LIST, {0, 2, 4}, {0, B_COMMAND_KEY, B_COMMAND_KEY}, {0, 2, 4}},
      {B_MULTIPLE_SELECTION_LIST, {0, 2, 0}, {0, B_COMMAND_KEY, B_COMMAND_KEY}, {2}},
      {B_MULTIPLE_SELECTION_LIST, {0, 2, 3}, {0, B_SHIFT_KEY, 0}, {3}},
      {B_SINGLE_SELECTION_LIST, {0, 2}, {0, B_SHIFT_KEY}, {2}},
      {B_SINGLE_SELECTION_LIST, {0, 2}, {0, B_COMMAND_KEY}, {2}},
  };
  for (const Case& c : cases) {
    RecorderWindow* window = NewWindow();
    auto* list = new CountingList(BRect(0, 0, 300, 280), c.type);
    window->AddChild(list);
    Rows rows;
    for (const char* text : {"a", "b", "c", "d", "e"}) rows.Add(list, text);
    for (size_t i = 0; i < c.clicks.size(); i++)
      ASSERT_EQ(ClickRow(list, c.clicks[i], c.modifiers[i]), B_OK);
    EXPECT_EQ(Selected(list), c.selected);
    for (int32 i = 0; i < list->CountItems(); i++)
      EXPECT_EQ(list->ItemAt(i)->IsSelected(),
                std::count(c.selected.begin(), c.selected.end(), i) == 1);
    window->RemoveChild(list);
    delete list;
  }
}

TEST_F(ListViewTest, AddsAtPlacesAndSortsWithAPlainComparison) {
  RecorderWindow* window = NewWindow();
  auto* list = new BListView(BRect(0, 0, 300, 280), "list");
  window->AddChild(list);
  Rows rows;
  rows.Add(list, "Zulu");
  rows.Add(list, "apple");
  auto first = std::make_unique<BStringItem>("Re: Zebra");
  EXPECT_TRUE(list->AddItem(first.get(), 0));
  auto outOfRange = std::make_unique<BStringItem>("nowhere");
  EXPECT_FALSE(list->AddItem(outOfRange.get(), 9));
  std::vector<std::unique_ptr<BStringItem>> batch;
  std::vector<BListItem*> pointers;
  for (const char* text : {"Re:", "AW: x", "Hello"}) {
    batch.push_back(std::make_unique<BStringItem>(text));
    pointers.push_back(batch.back().get());
  }
  EXPECT_TRUE(list->AddList(pointers, 1));
  EXPECT_EQ(Texts(list),
            (std::vector<std::string>{"Re: Zebra", "Re:", "AW: x", "Hello", "Zulu", "apple"}));

  list->Select(list->IndexOf(first.get()));
  list->SortItems(CompareSubjects);
  EXPECT_EQ(Texts(list),
            (std::vector<std::string>{"Re:", "Hello", "Re: Zebra", "Zulu", "apple", "AW: x"}));
  // The selection stays with the row, wherever it went.
  EXPECT_EQ(list->CurrentSelection(0), 2);
  EXPECT_EQ(list->ItemFrame(1).top, list->ItemFrame(0).bottom + 1);

  // A new row goes at the end and the list sorts again, as a list of arrivals does.
  rows.Add(list, "Apple");
  list->SortItems(CompareSubjects);
  EXPECT_EQ(Texts(list).front(), "Re:");
  EXPECT_EQ(Texts(list)[1], "Apple");
  list->MakeEmpty();
  EXPECT_TRUE(list->IsEmpty());
}

TEST_F(ListViewTest, DoubleClickAndEnterInvokeWithTheSelection) {
  RecorderWindow* window = NewWindow();
  auto* list = new BListView(BRect(0, 0, 300, 280), "list", B_MULTIPLE_SELECTION_LIST);
  window->AddChild(list);
  list->SetInvocationMessage(new BMessage('OPEN'));
  Rows rows;
  for (const char* text : {"a", "b", "c"}) rows.Add(list, text);

  ASSERT_EQ(ClickRow(list, 1, 0, 2), B_OK);
  ASSERT_TRUE(WaitFor([&] { return window->With('OPEN').size() == 1; }));
  BMessage opened = window->With('OPEN').front();
  EXPECT_EQ(opened.GetInt32("index", -1), 1);
  void* source = nullptr;
  opened.FindPointer("source", &source);
  EXPECT_EQ(source, static_cast<void*>(list));

  ASSERT_EQ(ClickRow(list, 2, B_COMMAND_KEY), B_OK);
  list->MakeFocus();
  ControlDriver::PressKey(window, Qt::Key_Return, 0, "\r");
  ASSERT_TRUE(WaitFor([&] { return window->With('OPEN').size() == 2; }));
  BMessage second = window->With('OPEN').back();
  int32 a = -1, b = -1;
  EXPECT_EQ(second.FindInt32("index", 0, &a), B_OK);
  EXPECT_EQ(second.FindInt32("index", 1, &b), B_OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

namespace {

// A row of its own height that fills its frame with its own colour and records each call.
class SwatchItem : public BListItem {
 public:
  SwatchItem(rgb_color color, float height) : color_(color) { SetHeight(height); }
  void DrawItem(BView* owner, BRect frame, bool complete) override {
    frames.push_back(frame);
    owner->SetHighColor(IsSelected() ? make_color(100, 0, 0) : color_);
    owner->FillRect(frame);
  }
  std::vector<BRect> frames;

 private:
  rgb_color color_;
};

}  // namespace

TEST_F(ListViewTest, CustomRowsDrawThemselvesAtTheirHeights) {
  RecorderWindow* window = NewWindow();
  auto* list = new BListView(BRect(0, 0, 199, 199), "list");
  window->AddChild(list);
  SwatchItem green(make_color(0, 200, 0), 30);
  SwatchItem blue(make_color(0, 0, 200), 45);
  list->AddItem(&green);
  list->AddItem(&blue);
  // Update() on adding keeps the height a row chose.
  EXPECT_EQ(green.Height(), 30);
  EXPECT_EQ(list->ItemFrame(1), BRect(0, 30, 199, 74));

  ASSERT_TRUE(WaitFor([&] { return !blue.frames.empty(); }));
  EXPECT_EQ(blue.frames.back(), BRect(0, 30, 199, 74));
  QImage image = ControlDriver::Grab(list);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(0, 200, 0));
  EXPECT_EQ(QColor(image.pixel(100, 50)), QColor(0, 0, 200));
  EXPECT_EQ(QColor(image.pixel(100, 120)), QColor(255, 255, 255));  // below the rows

  // Selecting repaints the row in its selected look; InvalidateItem repaints one row.
  size_t drawn = green.frames.size();
  list->Select(0);
  ASSERT_TRUE(WaitFor([&] { return green.frames.size() > drawn; }));
  image = ControlDriver::Grab(list);
  EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(100, 0, 0));
  drawn = blue.frames.size();
  list->InvalidateItem(1);
  EXPECT_TRUE(WaitFor([&] { return blue.frames.size() > drawn; }));
  list->RemoveItem(&green);
  list->RemoveItem(&blue);
}

TEST_F(ListViewTest, ScrollsToTheSelectionAndKeepsItsBarInStep) {
  RecorderWindow* window = NewWindow("scroll", BRect(100, 100, 399, 299));
  auto* list = new BListView(BRect(0, 0, 185, 99), "list");
  auto* scroll = new BScrollView("scroll", list, B_FOLLOW_LEFT_TOP, 0, false, true);
  window->AddChild(scroll);
  std::vector<std::unique_ptr<SwatchItem>> items;
  for (int i = 0; i < 50; i++) {
    // Every row a colour of its own, so a picture tells which rows show.
    items.push_back(std::make_unique<SwatchItem>(make_color(0, i * 5, 200), 20));
    list->AddItem(items.back().get());
  }
  BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(list->ScrollBar(B_VERTICAL), bar);
  float min = -1, max = -1, small = 0, big = 0;
  bar->GetRange(&min, &max);
  bar->GetSteps(&small, &big);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 50 * 20 - 100);
  EXPECT_EQ(small, 20);
  EXPECT_EQ(big, 80);
  EXPECT_FLOAT_EQ(bar->Proportion(), 100.0f / 1000.0f);

  list->Select(40);
  list->ScrollToSelection();
  BRect frame = list->ItemFrame(40);
  EXPECT_TRUE(list->Bounds().Contains(frame));
  EXPECT_EQ(bar->Value(), list->Bounds().top);
  // Moving the bar scrolls the list, and the rows draw where they now are.
  bar->SetValue(110);
  EXPECT_EQ(list->Bounds().top, 110);
  EXPECT_EQ(list->IndexOf(BPoint(5, 115)), 5);
  QImage image = ControlDriver::Grab(list);
  EXPECT_EQ(QColor(image.pixel(50, 0)), QColor(0, 25, 200));   // row 5 from 100 to 119
  EXPECT_EQ(QColor(image.pixel(50, 10)), QColor(0, 30, 200));  // row 6 from 120
  // Fewer rows than fit: nothing to scroll, and the list goes back to the top.
  list->RemoveItems(5, 45);
  bar->GetRange(&min, &max);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(list->Bounds().top, 0);
  list->MakeEmpty();
}

namespace {

class DragList : public BListView {
 public:
  explicit DragList(BRect frame) : BListView(frame, "drag") {}
  bool InitiateDrag(BPoint point, int32 index, bool wasSelected) override {
    calls.push_back({index, wasSelected, IsItemSelected(index), point});
    return false;
  }
  struct Call {
    int32 index;
    bool wasSelected;
    bool selectedNow;
    BPoint point;
  };
  std::vector<Call> calls;
};

}  // namespace

namespace {

// The primary button going down, moving with it held, and coming up, at points of the list.
void SendPointer(BListView* list, QEvent::Type type, BPoint where, bool held) {
  QWidget* widget = list->Widget();
  const BRect bounds = list->Bounds();
  const QPointF local(where.x - bounds.left, where.y - bounds.top);
  QMouseEvent event(type, local, widget->mapToGlobal(local),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

BPoint RowMiddle(BListView* list, int32 index) {
  const BRect frame = list->ItemFrame(index);
  return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}

// Qt's drag time, shortened for the length of a test.
class ShortDragTime {
 public:
  explicit ShortDragTime(int ms) : saved_(QApplication::startDragTime()) {
    QApplication::setStartDragTime(ms);
  }
  ~ShortDragTime() { QApplication::setStartDragTime(saved_); }

 private:
  int saved_;
};

}  // namespace

TEST_F(ListViewTest, APressHeldOrMovedOffersADragAndAClickDoesNot) {
  ShortDragTime dragTime(60);
  RecorderWindow* window = NewWindow();
  auto* list = new DragList(BRect(0, 0, 300, 280));
  window->AddChild(list);
  Rows rows;
  for (const char* text : {"a", "b", "c", "d"}) rows.Add(list, text);

  // Clicks select and offer nothing, however often.
  ASSERT_EQ(ClickRow(list, 1), B_OK);
  ASSERT_EQ(ClickRow(list, 1), B_OK);
  EXPECT_TRUE(list->calls.empty());
  EXPECT_EQ(list->CurrentSelection(0), 1);

  // A click on row 0 and then a press held on row 2: only the held press becomes a drag, and
  // it comes only after the click's own drag time would have run out.
  SendPointer(list, QEvent::MouseButtonPress, RowMiddle(list, 0), true);
  SendPointer(list, QEvent::MouseButtonRelease, RowMiddle(list, 0), false);
  SendPointer(list, QEvent::MouseButtonPress, RowMiddle(list, 2), true);
  ASSERT_TRUE(WaitFor([&] { return !list->calls.empty(); }));
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(list->calls.size(), 1u);
  EXPECT_EQ(list->calls[0].index, 2);
  EXPECT_FALSE(list->calls[0].wasSelected);
  EXPECT_TRUE(list->calls[0].selectedNow);
  EXPECT_TRUE(list->ItemFrame(2).Contains(list->calls[0].point));
  SendPointer(list, QEvent::MouseButtonRelease, RowMiddle(list, 2), false);
  ASSERT_TRUE(Settle(window));

  // A press that moves by the drag distance drags the pressed row, wherever the pointer is.
  {
    ShortDragTime longTime(60000);
    SendPointer(list, QEvent::MouseButtonPress, RowMiddle(list, 3), true);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(list->calls.size(), 1u);
    SendPointer(list, QEvent::MouseMove, RowMiddle(list, 0), true);
    ASSERT_TRUE(Settle(window));
    ASSERT_EQ(list->calls.size(), 2u);
    EXPECT_EQ(list->calls[1].index, 3);
    EXPECT_TRUE(list->calls[1].wasSelected == false);
    SendPointer(list, QEvent::MouseButtonRelease, RowMiddle(list, 0), false);
    ASSERT_TRUE(Settle(window));
  }
  // Below the last row there is no row to press on.
  EXPECT_EQ(list->IndexOf(BPoint(10, list->ItemFrame(3).bottom + 1)), -1);
  EXPECT_EQ(list->IndexOf(BPoint(10, list->ItemFrame(3).bottom)), 3);
  window->RemoveChild(list);
  delete list;
}

TEST_F(ListViewTest, ShiftClickRangesStartAtTheClickedRowAfterItMoved) {
  // Row 1 is clicked, the rows are rearranged by code, then row 4 is Shift+clicked: the range
  // runs from wherever the clicked row went.
  struct Case {
    const char* name;
    std::function<void(BListView*)> rearrange;
    std::vector<int32> selected;
  } cases[] = {
      {"swap it down", [](BListView* l) { l->SwapItems(1, 3); }, {3, 4}},
      {"swap it up", [](BListView* l) { l->SwapItems(0, 1); }, {0, 1, 2, 3, 4}},
      {"swap two others", [](BListView* l) { l->SwapItems(2, 3); }, {1, 2, 3, 4}},
      {"move it down", [](BListView* l) { l->MoveItem(1, 3); }, {3, 4}},
      {"move one from above it below", [](BListView* l) { l->MoveItem(0, 2); }, {0, 1, 2, 3, 4}},
      {"move one from below it above", [](BListView* l) { l->MoveItem(3, 0); }, {2, 3, 4}},
      {"sort backwards",
       [](BListView* l) {
         l->SortItems([](const void* a, const void* b) {
           return -std::strcmp((*static_cast<BStringItem* const*>(a))->Text(),
                               (*static_cast<BStringItem* const*>(b))->Text());
         });
       },
       {3, 4}},
      {"rows added before it",
       [](BListView* l) {
         static BStringItem x("x");
         static BStringItem y("y");
         l->AddItems({&x, &y}, {0, 2});
       },
       {3, 4}},
      {"rows removed before and after it",
       [](BListView* l) {
         static BStringItem x("x");
         static BStringItem y("y");
         l->AddItems({&x, &y}, {5, 6});
         l->RemoveItems({0, 2});
       },
       {0, 1, 2, 3, 4}},
      {"reordered backwards",
       [](BListView* l) {
         std::vector<BListItem*> order(l->Items(), l->Items() + l->CountItems());
         std::reverse(order.begin(), order.end());
         l->ReorderItems(order);
       },
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderWindow* window = NewWindow();
    auto* list = new BListView(BRect(0, 0, 300, 280), "list", B_MULTIPLE_SELECTION_LIST);
    window->AddChild(list);
    Rows rows;
    for (const char* text : {"a", "b", "c", "d", "e"}) rows.Add(list, text);
    ASSERT_EQ(ClickRow(list, 1), B_OK);
    c.rearrange(list);
    ASSERT_EQ(ClickRow(list, 4, B_SHIFT_KEY), B_OK);
    EXPECT_EQ(Selected(list), c.selected);
    window->RemoveChild(list);
    delete list;
  }
}

TEST_F(ListViewTest, ManyRowsComeGoAndMoveInOnePassAndTheSelectionStaysWithItsRows) {
  RecorderWindow* window = NewWindow();
  auto* list = new CountingList(BRect(0, 0, 300, 280), B_MULTIPLE_SELECTION_LIST);
  window->AddChild(list);
  Rows rows;
  for (const char* text : {"a", "b", "c", "d"}) rows.Add(list, text);
  list->Select(1, 2);  // b and c
  ASSERT_EQ(list->changes, 1);
  std::vector<std::unique_ptr<BStringItem>> extra;
  std::vector<BListItem*> added;
  for (const char* text : {"x", "y", "z"}) {
    extra.push_back(std::make_unique<BStringItem>(text));
    added.push_back(extra.back().get());
  }
  // Each new row lands at its index in the list it makes; rows that stay keep their selection.
  ASSERT_TRUE(list->AddItems(added, {0, 3, 6}));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"x", "a", "b", "y", "c", "d", "z"}));
  EXPECT_EQ(Selected(list), (std::vector<int32>{2, 4}));
  EXPECT_EQ(list->changes, 1);
  EXPECT_FALSE(added[0]->IsSelected());
  EXPECT_EQ(list->ItemFrame(6).top, 6 * list->ItemFrame(0).Height() + 6);
  // Out of order, out of range or not one index per row: refused, nothing changes.
  BStringItem stray("stray");
  EXPECT_FALSE(list->AddItems({&stray, &stray}, {3, 2}));
  EXPECT_FALSE(list->AddItems({&stray}, {8}));
  EXPECT_FALSE(list->AddItems({&stray}, {}));
  EXPECT_FALSE(list->RemoveItems({7}));
  EXPECT_FALSE(list->RemoveItems({2, 2}));
  EXPECT_FALSE(list->ReorderItems({&stray}));
  EXPECT_EQ(list->CountItems(), 7);

  // The same rows in a new order: the selection goes with them, with no call of the hook.
  std::vector<BListItem*> order(list->Items(), list->Items() + list->CountItems());
  std::reverse(order.begin(), order.end());
  ASSERT_TRUE(list->ReorderItems(order));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"z", "d", "c", "y", "b", "a", "x"}));
  EXPECT_EQ(Selected(list), (std::vector<int32>{2, 4}));
  EXPECT_EQ(list->changes, 1);

  // Rows removed around the selected ones move them up; removing a selected one changes the
  // selection, once.
  ASSERT_TRUE(list->RemoveItems({0, 1, 3}));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"c", "b", "a", "x"}));
  EXPECT_EQ(Selected(list), (std::vector<int32>{0, 1}));
  EXPECT_EQ(list->changes, 1);
  ASSERT_TRUE(list->RemoveItems({1, 3}));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(Selected(list), (std::vector<int32>{0}));
  EXPECT_EQ(list->changes, 2);
  EXPECT_EQ(list->seen.back(), 0);
  window->RemoveChild(list);
  delete list;
}

TEST_F(ListViewTest, RowsOfMixedHeightsStayStackedAsTheyComeAndGo) {
  RecorderWindow* window = NewWindow();
  auto* list = new BListView(BRect(0, 0, 199, 199), "list");
  window->AddChild(list);
  std::vector<std::unique_ptr<SwatchItem>> items;
  auto add = [&](float height, int32 index) {
    items.push_back(std::make_unique<SwatchItem>(make_color(0, 0, 0), height));
    list->AddItem(items.back().get(), index);
  };
  add(10, 0);
  add(10, 1);
  EXPECT_EQ(list->ItemFrame(1), BRect(0, 10, 199, 19));
  add(25, 1);  // a taller row between the two
  add(10, 0);
  EXPECT_EQ(list->ItemFrame(2), BRect(0, 20, 199, 44));
  EXPECT_EQ(list->ItemFrame(3), BRect(0, 45, 199, 54));
  EXPECT_EQ(list->IndexOf(BPoint(5, 44)), 2);
  EXPECT_EQ(list->IndexOf(BPoint(5, 45)), 3);
  EXPECT_EQ(list->IndexOf(BPoint(5, 55)), -1);
  list->RemoveItem(int32{2});
  EXPECT_EQ(list->ItemFrame(2), BRect(0, 20, 199, 29));
  EXPECT_EQ(list->IndexOf(BPoint(5, 29)), 2);
  EXPECT_EQ(list->IndexOf(BPoint(5, 30)), -1);
  list->MoveItem(2, 0);
  EXPECT_EQ(list->ItemFrame(2), BRect(0, 20, 199, 29));
  list->MakeEmpty();
  add(7, 0);
  EXPECT_EQ(list->ItemFrame(0), BRect(0, 0, 199, 6));
  list->MakeEmpty();
}

TEST_F(ListViewTest, KeysMoveFromTheEdgeOfASelectionOfSeveralRows) {
  // Rows 1 and 3 of five are selected before each key: moving down starts from the last
  // selected row, moving up from the first, and Shift adds the row it reaches.
  struct Case {
    const char* name;
    int key;
    uint32 modifiers;
    std::vector<int32> selected;
  } cases[] = {
      {"down", Qt::Key_Down, 0, {4}},
      {"up", Qt::Key_Up, 0, {0}},
      {"shift down", Qt::Key_Down, B_SHIFT_KEY, {1, 3, 4}},
      {"shift up", Qt::Key_Up, B_SHIFT_KEY, {0, 1, 3}},
      {"end", Qt::Key_End, 0, {4}},
      {"home", Qt::Key_Home, 0, {0}},
  };
  RecorderWindow* window = NewWindow();
  auto* list = new BListView(BRect(0, 0, 300, 280), "list", B_MULTIPLE_SELECTION_LIST);
  window->AddChild(list);
  list->SetInvocationMessage(new BMessage('OPEN'));
  Rows rows;
  for (const char* text : {"a", "b", "c", "d", "e"}) rows.Add(list, text);
  list->MakeFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->Select(1);
    list->Select(3, true);
    ASSERT_EQ(Selected(list), (std::vector<int32>{1, 3}));
    ASSERT_EQ(ControlDriver::PressKey(window, c.key, c.modifiers), B_OK);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(Selected(list), c.selected);
  }

  // Enter invokes with every selected row, in order, and no other.
  list->Select(1);
  list->Select(3, true);
  ControlDriver::PressKey(window, Qt::Key_Return, 0, "\r");
  ASSERT_TRUE(WaitFor([&] { return window->With('OPEN').size() == 1; }));
  const BMessage opened = window->With('OPEN').front();
  std::vector<int32> indexes;
  int32 index = -1;
  for (int32 i = 0; opened.FindInt32("index", i, &index) == B_OK; i++) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int32>{1, 3}));
  window->RemoveChild(list);
  delete list;
}
