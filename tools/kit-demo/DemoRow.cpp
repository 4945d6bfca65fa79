#include "DemoRow.h"

#include "interface/View.h"

namespace {
const float kColumnLeft[4] = {0, 250, 400, 550};
const float kColumnRight[4] = {249, 399, 549, 599};
}  // namespace

DemoRow::DemoRow(const char* subject, const char* from, const char* to, const char* flags,
                 bool toUser, float height, float ascent)
    : columns_{subject, from, to, flags}, toUser_(toUser), ascent_(ascent) {
  SetHeight(height);
}

void DemoRow::DrawItem(BView* owner, BRect frame, bool) {
  float baseline = frame.top + ascent_;
  rgb_color high = owner->HighColor();
  if (IsSelected()) {
    owner->SetHighColor(make_color(100, 0, 0));
    owner->FillRect(frame);
    owner->SetHighColor(owner->LowColor());
    owner->SetLowColor(high);
  }
  BFont rowFont;
  owner->GetFont(&rowFont);
  for (int column = 0; column < 4; column++) {
    BRect clip(kColumnLeft[column] + frame.left + 5, frame.top,
               kColumnRight[column] + frame.left - 5, frame.bottom);
    owner->ConstrainClippingRegion(&clip);
    if (column == 2 && toUser_) owner->SetFont(be_bold_font);
    owner->DrawString(columns_[column].c_str(), BPoint(clip.left, baseline));
    if (column == 2 && toUser_) owner->SetFont(&rowFont);
  }
  owner->ConstrainClippingRegion(nullptr);
  if (IsSelected()) {
    owner->SetLowColor(owner->HighColor());
    owner->SetHighColor(high);
  }
}
