#include "lists/AreaItem.h"

#include <string>

#include "interface/Font.h"
#include "interface/View.h"
#include "lists/AreaList.h"

AreaItem::AreaItem(const char* name) : BStringItem(name) {}

void AreaItem::SetCounts(int64 messages, int64 fresh, bool counted) {
  messages_ = messages;
  fresh_ = fresh;
  counted_ = counted;
}

void AreaItem::DrawItem(BView* owner, BRect frame, bool complete) {
  auto* list = dynamic_cast<AreaList*>(owner);
  if (list == nullptr) {
    BStringItem::DrawItem(owner, frame, complete);
    return;
  }
  const rgb_color high = owner->HighColor();
  if (IsSelected() || complete) {
    owner->SetHighColor(IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR)
                                     : owner->LowColor());
    owner->FillRect(frame);
  }
  owner->SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
  const bool bold = counted_ && fresh_ > 0;
  // The view's own font only: the list's SetFont would measure every row again.
  owner->BView::SetFont(bold ? list->BoldFont() : list->RowFont());
  font_height height;
  owner->GetFontHeight(&height);
  const float baseline =
      frame.top + height.ascent + (frame.Height() + 1 - height.ascent - height.descent) / 2;

  const std::string total = counted_ ? std::to_string(messages_) : "…";
  const std::string fresh = counted_ && fresh_ > 0 ? std::to_string(fresh_) + " new" : "";
  const float totalRight = frame.right - kMessagesRight;
  const float totalWidth = owner->StringWidth(total.c_str());
  BRect name = frame;
  name.right = totalRight - totalWidth - 8;
  owner->ConstrainClippingRegion(&name);
  owner->DrawString(Name(), BPoint(frame.left + 4, baseline));
  owner->ConstrainClippingRegion(nullptr);
  owner->DrawString(total.c_str(), BPoint(totalRight - totalWidth, baseline));
  if (!fresh.empty()) {
    owner->DrawString(
        fresh.c_str(),
        BPoint(frame.right - kFreshRight - owner->StringWidth(fresh.c_str()), baseline));
  }
  owner->BView::SetFont(list->RowFont());
  owner->SetHighColor(high);
}
