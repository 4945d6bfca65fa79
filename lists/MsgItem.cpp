#include "lists/MsgItem.h"

#include <cstring>

#include "lists/MsgList.h"

namespace {

// The flag text's letters, position by position, and the bits they show.
struct FlagLetter {
  char letter;
  uint16 bit;
};
constexpr FlagLetter kFlagLetters[5] = {
    {'N', MSGF_NEW},  {'E', MSGF_EXPORT}, {'U', MSGF_UNANSWERED},
    {'K', MSGF_KEEP}, {'F', MSGF_ATTACH},
};

}  // namespace

MsgItem::MsgItem(MsgList* listOwner) : BListItem(0, true), owner(listOwner) {
  if (owner != nullptr) SetHeight(owner->RowHeight());
}

void MsgItem::Fill() {
  columns[0] = header.subject;
  columns[1] = header.from;
  columns[2] = header.to;
  columns[3] = flagText;
  for (int i = 0; i < 5; i++)
    flagText[i] = (header.flags & kFlagLetters[i].bit) != 0 ? kFlagLetters[i].letter : '_';
  flagText[5] = '\0';
}

void MsgItem::Update(BView* view, const BFont* font) {
  if (owner != nullptr && owner->RowHeight() > 0) {
    SetHeight(owner->RowHeight());
    SetWidth(view->Bounds().Width());
    return;
  }
  BListItem::Update(view, font);
}

void MsgItem::DrawItem(BView* view, BRect frame, bool /*complete*/) {
  const float baseline = frame.top + owner->Ascent();
  const rgb_color high = view->HighColor();
  if (IsSelected()) {
    view->SetHighColor(100, 0, 0, 255);
    view->FillRect(frame);
    view->SetHighColor(view->LowColor());
    view->SetLowColor(high);
  }
  for (int i = 0; i < kColumns; i++) {
    BRect column = owner->ColumnRect(i);
    column.OffsetBy(frame.left, frame.top);
    column.left += 5;
    column.right -= 5;
    view->ConstrainClippingRegion(&column);
    const bool bold = i == 2 && toUser;
    if (bold) view->SetFont(owner->BoldFont());
    view->DrawString(columns[i], BPoint(column.left, baseline));
    if (bold) view->SetFont(owner->RowFont());
  }
  view->ConstrainClippingRegion(nullptr);
  if (IsSelected()) {
    view->SetLowColor(view->HighColor());
    view->SetHighColor(high);
  }
}

const char* SortKey(const char* subject) {
  if (subject[0] != '\0' && subject[1] != '\0' && subject[2] == ':')
    return subject[3] != '\0' ? subject + 4 : "";
  return subject;
}

int CompareRows(const MsgItem* a, const MsgItem* b) {
  // strcmp compares as unsigned bytes, the shorter first where one is a prefix of the other.
  const int byKey = std::strcmp(SortKey(a->header.subject), SortKey(b->header.subject));
  if (byKey != 0) return byKey;
  if (a->header.written != b->header.written) return a->header.written < b->header.written ? -1 : 1;
  return 0;
}

int CmpItems(const void* a, const void* b) {
  return CompareRows(*static_cast<MsgItem* const*>(a), *static_cast<MsgItem* const*>(b));
}
