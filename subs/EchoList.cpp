#include "subs/EchoList.h"

#include <vector>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"
#include "subs/EchoItem.h"

EchoList::EchoList(BRect frame, uint32 toggleCommand)
    : BListView(frame, "echoes", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE),
      toggleCommand_(toggleCommand) {}

EchoList::~EchoList() {
  DeleteRows();
}

EchoItem* EchoList::EchoAt(int32 index) const {
  return dynamic_cast<EchoItem*>(ItemAt(index));
}

void EchoList::DeleteRows() {
  // All at once: the list and its scroll bar change once, not once per row.
  std::vector<BListItem*> rows(Items(), Items() + CountItems());
  MakeEmpty();
  for (BListItem* row : rows) delete row;
}

void EchoList::Toggle(int32 index) {
  EchoItem* item = EchoAt(index);
  if (item == nullptr) return;
  item->SetTicked(!item->IsTicked());
  InvalidateItem(index);
  BMessage toggled(toggleCommand_);
  toggled.AddInt32("index", index);
  toggled.AddString("tag", item->Tag().c_str());
  if (Window() != nullptr) Window()->PostMessage(&toggled);
}

void EchoList::MouseDown(BPoint where) {
  const int32 index = IndexOf(where);
  BListView::MouseDown(where);
  if (index < 0) return;
  BRect box = EchoItem::BoxFrame(ItemFrame(index));
  // A little more than the box itself, so a quick click still hits it.
  box.InsetBy(-4, -4);
  if (box.Contains(where)) Toggle(index);
}

void EchoList::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes == 1 && bytes[0] == B_SPACE && CurrentSelection() >= 0) {
    Toggle(CurrentSelection());
    return;
  }
  BListView::KeyDown(bytes, numBytes);
}
