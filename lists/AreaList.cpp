#include "lists/AreaList.h"

#include <algorithm>
#include <vector>

#include "interface/ScrollBar.h"
#include "lists/AreaItem.h"
#include "lists/AreaWin.h"
#include "store/AreaOrder.h"

AreaList::AreaList(BRect frame)
    : BListView(frame, "areas", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS) {}

AreaList::~AreaList() {
  DeleteRows();
}

void AreaList::AttachedToWindow() {
  BListView::AttachedToWindow();
  GetFont(&rowFont_);
  boldFont_ = rowFont_;
  boldFont_.SetFamilyAndStyle(nullptr, "Bold");
  if (scrollBar != nullptr || Parent() == nullptr) return;
  const BRect frame = Frame();
  scrollBar = new BScrollBar(
      BRect(frame.right + 1, frame.top, frame.right + B_V_SCROLL_BAR_WIDTH, frame.bottom),
      "areascroll", this, 0, 0, B_VERTICAL);
  scrollBar->SetResizingMode(B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
  Parent()->AddChild(scrollBar);
}

void AreaList::SelectionChanged() {
  AreaWin* window = dynamic_cast<AreaWin*>(Window());
  if (window == nullptr || restoring_) return;
  const int32 first = CurrentSelection(0);
  const bool alone = first >= 0 && CurrentSelection(1) < 0;
  if (shownIndex != -1 && (first < 0 || (alone && first != shownIndex))) {
    if (!window->UpdateIfNeeded()) {
      // The edit stays where it was typed, until it is mended or undone.
      restoring_ = true;
      Select(shownIndex);
      restoring_ = false;
      return;
    }
  }
  if (first < 0) {
    shownIndex = -1;
    window->EnableAllTheSame(false);
    return;
  }
  if (alone) {
    shownIndex = first;
    window->ShowArea(NameAt(first));
    window->EnableAllTheSame(false);
    return;
  }
  // Several areas: nothing is saved; the fields keep what they show, for "All the same".
  shownIndex = -1;
  window->EnableAllTheSame(true);
}

const char* AreaList::NameAt(int32 index) const {
  const AreaItem* row = dynamic_cast<const AreaItem*>(ItemAt(index));
  return row != nullptr ? row->Name() : nullptr;
}

AreaItem* AreaList::RowOf(const std::string& name) const {
  // The rows stand in the areas' order (AddArea): a count notice names many, each found fast.
  BListItem* const* items = Items();
  BListItem* const* end = items + CountItems();
  BListItem* const* at =
      std::lower_bound(items, end, name, [](const BListItem* row, const std::string& key) {
        return AreaOrderLess(static_cast<const AreaItem*>(row)->Name(), key);
      });
  if (at == end || name != static_cast<const AreaItem*>(*at)->Name()) return nullptr;
  return static_cast<AreaItem*>(*at);
}

AreaItem* AreaList::AddArea(const char* name) {
  auto* row = new AreaItem(name);
  BListItem* const* items = Items();
  const int32 count = CountItems();
  const int32 index = static_cast<int32>(
      std::upper_bound(items, items + count, row,
                       [](const BListItem* a, const BListItem* b) {
                         return AreaOrderLess(static_cast<const AreaItem*>(a)->Name(),
                                              static_cast<const AreaItem*>(b)->Name());
                       }) -
      items);
  AddItem(row, index);
  if (shownIndex >= index) shownIndex++;
  return row;
}

void AreaList::DeleteRows() {
  std::vector<BListItem*> rows(Items(), Items() + CountItems());
  MakeEmpty();
  for (BListItem* row : rows) delete row;
}
