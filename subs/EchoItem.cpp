#include "subs/EchoItem.h"

#include <utility>

#include "interface/View.h"

EchoItem::EchoItem(std::string tag, std::string description, bool ticked, std::string status)
    : tag_(std::move(tag)),
      description_(std::move(description)),
      ticked_(ticked),
      status_(std::move(status)) {}

BRect EchoItem::BoxFrame(BRect frame) {
  const float side = 10;
  const float top = frame.top + (frame.Height() - side) / 2;
  return BRect(frame.left + 6, top, frame.left + 6 + side, top + side);
}

void EchoItem::Update(BView* owner, const BFont* font) {
  BListItem::Update(owner, font);
  SetHeight(Height() + 4);
}

void EchoItem::DrawItem(BView* view, BRect frame, bool /*complete*/) {
  const rgb_color high = view->HighColor();
  const rgb_color low = view->LowColor();
  if (IsSelected()) {
    view->SetHighColor(200, 215, 235);
    view->FillRect(frame);
    view->SetLowColor(200, 215, 235);
  }
  font_height height;
  view->GetFontHeight(&height);
  const float baseline =
      frame.top + (frame.Height() - (height.ascent + height.descent)) / 2 + height.ascent;

  const BRect box = BoxFrame(frame);
  view->SetHighColor(255, 255, 255);
  view->FillRect(box);
  view->SetHighColor(90, 90, 90);
  view->StrokeRect(box);
  if (ticked_) {
    view->SetHighColor(20, 90, 30);
    view->StrokeLine(BPoint(box.left + 2, box.top + 5), BPoint(box.left + 4, box.bottom - 2));
    view->StrokeLine(BPoint(box.left + 4, box.bottom - 2), BPoint(box.right - 2, box.top + 2));
    view->StrokeLine(BPoint(box.left + 2, box.top + 6), BPoint(box.left + 4, box.bottom - 1));
    view->StrokeLine(BPoint(box.left + 4, box.bottom - 1), BPoint(box.right - 1, box.top + 2));
  }

  const float statusLeft = frame.right - kStatusWidth;
  auto column = [&](const std::string& text, float left, float right, rgb_color color) {
    BRect clip(left, frame.top, right - 6, frame.bottom);
    view->ConstrainClippingRegion(&clip);
    view->SetHighColor(color);
    view->DrawString(text.c_str(), BPoint(left, baseline));
  };
  column(tag_, frame.left + kTagLeft, frame.left + kDescriptionLeft, rgb_color{0, 0, 0, 255});
  column(description_, frame.left + kDescriptionLeft, statusLeft, rgb_color{60, 60, 60, 255});
  const bool bad = status_ == "not found" || status_ == "refused";
  column(status_, statusLeft, frame.right + 6,
         bad ? rgb_color{170, 20, 20, 255} : rgb_color{20, 90, 30, 255});
  view->ConstrainClippingRegion(nullptr);
  view->SetHighColor(high);
  view->SetLowColor(low);
}
