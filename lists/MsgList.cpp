#include "lists/MsgList.h"

#include <cmath>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "lists/MsgItem.h"
#include "shell/ReaderProtocol.h"

MsgList::MsgList(BRect frame, const char* name)
    : BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS) {
  // The strip of column buttons takes the top of the frame: as tall as a button, less the
  // five pixels of each button that lie above the strip.
  float buttonHeight = 0;
  {
    BButton probe(BRect(0, 0, 50, 20), nullptr, "Ty", nullptr);
    float width = 0;
    probe.GetPreferredSize(&width, &buttonHeight);
  }
  frameOrigin_ = frame.LeftTop();
  const float strip = buttonHeight - 5;
  ResizeBy(-14, -strip);
  MoveBy(0, strip);
  columns_[0] = {BRect(0, 0, 249, 0), "Subject"};
  columns_[1] = {BRect(250, 0, 399, 0), "From"};
  columns_[2] = {BRect(400, 0, 549, 0), "To"};
  columns_[3] = {BRect(550, 0, 599, 0), "Flags"};
}

void MsgList::AttachedToWindow() {
  BListView::AttachedToWindow();
  BView* parent = Parent();
  const BRect frame = Frame();
  auto* bar =
      new BScrollBar(BRect(frame.right + 1, frameOrigin_.y, frame.right + 15, frame.bottom - 13),
                     nullptr, this, 0, 0, B_VERTICAL);
  if (parent != nullptr) parent->AddChild(bar);

  GetFont(&rowFont_);
  boldFont_ = rowFont_;
  boldFont_.SetFamilyAndStyle(nullptr, "Bold");
  boldFont_.SetSize(rowFont_.Size() + 1);
  font_height height;
  boldFont_.GetHeight(&height);
  ascent_ = height.ascent;
  // Whole pixels, so that every row starts on a pixel and all rows draw alike.
  rowHeight_ = std::ceil(height.ascent + height.descent);

  auto* strip = new BView(BRect(frameOrigin_.x, frameOrigin_.y, frame.right, frame.top - 1),
                          nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
  if (parent != nullptr) {
    strip->SetViewColor(parent->ViewColor());
    parent->AddChild(strip);
  }
  for (Column& column : columns_) {
    column.rect.bottom = rowHeight_;
    strip->AddChild(new BButton(BRect(column.rect.left - 1, -5, column.rect.right + 2, rowHeight_),
                                column.label, column.label, nullptr, B_FOLLOW_LEFT | B_FOLLOW_TOP));
  }
  if (parent == nullptr) delete strip;
}

void MsgList::SelectionChanged() {
  previous_ = current_;
  current_ = CurrentSelection(0);
  InvalidateItem(previous_);
  if (current_ < 0 || quiet_) return;
  auto* row = static_cast<MsgItem*>(ItemAt(current_));
  // The application hands it to the message window of the row's area, or to the current one.
  BMessage show(MSG_READ_MESSAGE);
  show.AddRef("refs", &row->ref);
  show.AddString(SHOWN_AREA, row->header.area);
  if (be_app != nullptr) be_app->PostMessage(&show);
}

bool MsgList::InitiateDrag(BPoint /*point*/, int32 index, bool /*wasSelected*/) {
  auto* row = static_cast<MsgItem*>(ItemAt(index));
  if (row == nullptr) return false;
  BMessage drag(B_SIMPLE_DATA);
  drag.AddRef("refs", &row->ref);
  BPoint where;
  uint32 buttons = 0;
  GetMouse(&where, &buttons, false);
  DragMessage(&drag, BRect(where.x, where.y, where.x + 99, where.y + rowHeight_ - 1));
  return true;
}
