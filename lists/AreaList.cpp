#include "lists/AreaList.h"

#include <vector>

#include "interface/ScrollBar.h"
#include "interface/StringItem.h"
#include "lists/AreaWin.h"

AreaList::AreaList(BRect frame)
    : BListView(frame, "areas", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS) {}

AreaList::~AreaList() {
  DeleteRows();
}

void AreaList::AttachedToWindow() {
  BListView::AttachedToWindow();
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
  if (window == nullptr) return;
  const int32 first = CurrentSelection(0);
  if (first < 0) {
    if (shownIndex != -1) window->UpdateIfNeeded();
    shownIndex = -1;
    window->EnableAllTheSame(false);
    return;
  }
  if (CurrentSelection(1) < 0) {
    if (shownIndex != -1 && shownIndex != first) window->UpdateIfNeeded();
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
  const BStringItem* row = dynamic_cast<const BStringItem*>(ItemAt(index));
  return row != nullptr ? row->Text() : nullptr;
}

void AreaList::DeleteRows() {
  std::vector<BListItem*> rows(Items(), Items() + CountItems());
  MakeEmpty();
  for (BListItem* row : rows) delete row;
}
