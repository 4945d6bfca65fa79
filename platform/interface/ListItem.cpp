#include "interface/ListItem.h"

#include <cmath>

#include "interface/Font.h"
#include "interface/View.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : outlineLevel_(outlineLevel), expanded_(expanded) {}

BListItem::~BListItem() = default;

void BListItem::SetHeight(float height) {
  height_ = height;
  heightSet_ = true;
}

void BListItem::Update(BView* owner, const BFont* font) {
  if (owner != nullptr) width_ = owner->Bounds().Width();
  // A height the row chose for itself stands: a row that draws a larger font than the list's
  // would be cut otherwise.
  if (heightSet_ || font == nullptr) return;
  font_height fh;
  font->GetHeight(&fh);
  height_ = std::ceil(fh.ascent + fh.descent + fh.leading);
}
