#include "interface/StringItem.h"

#include <cmath>

#include "interface/Font.h"
#include "interface/View.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), text_(text != nullptr ? text : "") {}

BStringItem::~BStringItem() = default;

void BStringItem::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
}

void BStringItem::Update(BView* owner, const BFont* font) {
  BListItem::Update(owner, font);
  if (font == nullptr) return;
  font_height fh;
  font->GetHeight(&fh);
  float textHeight = fh.ascent + fh.descent;
  baseline_ = std::floor((Height() - textHeight) / 2 + fh.ascent);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete) {
  if (owner == nullptr) return;
  rgb_color high = owner->HighColor();
  rgb_color low = owner->LowColor();
  if (IsSelected() || complete) {
    owner->SetHighColor(IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : low);
    owner->FillRect(frame);
  }
  owner->SetHighColor(IsEnabled() ? ui_color(B_DOCUMENT_TEXT_COLOR) : ui_color(B_SHADOW_COLOR));
  float baseline = baseline_;
  if (baseline <= 0) {
    font_height fh;
    owner->GetFontHeight(&fh);
    baseline = fh.ascent;
  }
  owner->DrawString(text_.c_str(),
                    BPoint(frame.left + 4 + OutlineLevel() * 10, frame.top + baseline));
  owner->SetHighColor(high);
  owner->SetLowColor(low);
}
