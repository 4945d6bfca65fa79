#include "lists/MsgList.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "lists/MsgItem.h"
#include "shell/ReaderProtocol.h"

namespace {

// What the sorted column's button adds to its label: up for the usual way, down for reversed.
const char kAscending[] = " \u25B2";
const char kDescending[] = " \u25BC";
// The room a button's frame and padding take beside its label.
constexpr float kButtonPadding = 18;
// Shares of the width left beside Written and Flags.
constexpr float kSubjectShare = 5;
constexpr float kNameShare = 3;

}  // namespace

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
  const char* const labels[kListColumns] = {"Subject", "From", "To", "Written", "Flags"};
  for (int i = 0; i < kListColumns; i++) columns_[i].label = labels[i];
}

float MsgList::LabelWidth(const char* label) const {
  return std::ceil(rowFont_.StringWidth((std::string(label) + kDescending).c_str())) +
         kButtonPadding;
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
  indentStep_ = std::ceil(rowFont_.StringWidth("    "));

  // Written as wide as its widest text: any day and time in every month's name.
  float widestDate = 0;
  for (int month = 0; month < 12; month++) {
    struct tm day = {};
    day.tm_year = 125;
    day.tm_mon = month;
    day.tm_mday = 28;
    day.tm_hour = 20;
    day.tm_min = 48;
    day.tm_isdst = -1;
    char text[32];
    FormatWritten(std::mktime(&day), text, sizeof text);
    widestDate = std::max(widestDate, boldFont_.StringWidth(text));
  }
  writtenWidth_ = std::max(LabelWidth(columns_[3].label), std::ceil(widestDate) + 12);
  flagsWidth_ =
      std::max(LabelWidth(columns_[4].label), std::ceil(boldFont_.StringWidth("NEUKF")) + 12);

  auto* strip = new BView(BRect(frameOrigin_.x, frameOrigin_.y, frame.right, frame.top - 1),
                          nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
  if (parent == nullptr) {
    delete strip;
    return;
  }
  strip->SetViewColor(parent->ViewColor());
  parent->AddChild(strip);
  for (int i = 0; i < kListColumns; i++) {
    auto* sort = new BMessage(MSGLIST_SORT_BY);
    sort->AddInt32("column", i);
    // Not on the way of Tab: the keys move through the rows.
    columns_[i].button =
        new BButton(BRect(0, -5, 10, rowHeight_), columns_[i].label, columns_[i].label, sort,
                    B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    strip->AddChild(columns_[i].button);
  }
  LayOutColumns();
  ShowOrder(shownOrder_);
}

void MsgList::FrameChanged(BRect oldFrame, BRect newFrame) {
  BListView::FrameChanged(oldFrame, newFrame);
  if (oldFrame.Width() != newFrame.Width() && rowHeight_ > 0) {
    LayOutColumns();
    Invalidate();
  }
}

void MsgList::LayOutColumns() {
  const float width = Bounds().Width() + 1;
  // Subject, From and To share what Written and Flags leave, by their shares, but none is
  // narrower than its label: one that would be keeps its label's width and the others share
  // the rest. A list too narrow for all labels cuts the last columns.
  const float shares[3] = {kSubjectShare, kNameShare, kNameShare};
  float widths[kListColumns] = {0, 0, 0, writtenWidth_, flagsWidth_};
  bool fixed[3] = {false, false, false};
  for (bool again = true; again;) {
    again = false;
    float left = width - writtenWidth_ - flagsWidth_;
    float shareLeft = 0;
    for (int i = 0; i < 3; i++) {
      if (fixed[i])
        left -= widths[i];
      else
        shareLeft += shares[i];
    }
    for (int i = 0; i < 3; i++) {
      if (fixed[i]) continue;
      widths[i] = std::floor(left * shares[i] / shareLeft);
      const float least = LabelWidth(columns_[i].label);
      if (widths[i] < least) {
        widths[i] = least;
        fixed[i] = true;
        again = true;
      }
    }
  }
  // What rounding left over goes to the last column that is not at its least.
  const float spare = width - writtenWidth_ - flagsWidth_ - widths[0] - widths[1] - widths[2];
  for (int i = 2; i >= 0 && spare > 0; i--) {
    if (fixed[i] && i > 0) continue;
    widths[i] += spare;
    break;
  }
  float left = 0;
  for (int i = 0; i < kListColumns; i++) {
    columns_[i].rect = BRect(left, 0, left + widths[i] - 1, rowHeight_);
    left += widths[i];
    if (BButton* button = columns_[i].button) {
      button->MoveTo(columns_[i].rect.left - 1, -5);
      button->ResizeTo(columns_[i].rect.Width() + 3, rowHeight_ + 5);
    }
  }
}

float MsgList::SmallestWidth() const {
  float width = writtenWidth_ + flagsWidth_;
  for (int i = 0; i < 3; i++) width += LabelWidth(columns_[i].label);
  return width;
}

void MsgList::ShowOrder(const ListOrder& order) {
  shownOrder_ = order;
  for (int i = 0; i < kListColumns; i++) {
    if (columns_[i].button == nullptr) continue;
    std::string label = columns_[i].label;
    if (!order.threads && static_cast<int>(order.column) == i)
      label += order.reversed ? kDescending : kAscending;
    columns_[i].button->SetLabel(label.c_str());
  }
}

void MsgList::SetFolder(const char* path, dev_t device, ino_t inode, const char* area) {
  folderPath_ = path != nullptr ? path : "";
  device_ = device;
  inode_ = inode;
  area_ = area != nullptr ? area : "";
}

entry_ref MsgList::RefOf(const MsgItem* row) const {
  return entry_ref(device_, inode_, row->MsgId(), folderPath_);
}

MsgItem* MsgList::Row(int32 index) const {
  return static_cast<MsgItem*>(ItemAt(index));
}

void MsgList::SelectionChanged() {
  previous_ = current_;
  current_ = CurrentSelection(0);
  InvalidateItem(previous_);
  if (current_ < 0 || quiet_) return;
  // The application hands it to the message window of the row's area, or to the current one.
  BMessage show(MSG_READ_MESSAGE);
  const entry_ref ref = RefOf(Row(current_));
  show.AddRef("refs", &ref);
  show.AddString(SHOWN_AREA, area_.c_str());
  if (be_app != nullptr) be_app->PostMessage(&show);
}

bool MsgList::InitiateDrag(BPoint /*point*/, int32 index, bool /*wasSelected*/) {
  MsgItem* row = Row(index);
  if (row == nullptr) return false;
  BMessage drag(B_SIMPLE_DATA);
  const entry_ref ref = RefOf(row);
  drag.AddRef("refs", &ref);
  BPoint where;
  uint32 buttons = 0;
  GetMouse(&where, &buttons, false);
  DragMessage(&drag, BRect(where.x, where.y, where.x + 99, where.y + rowHeight_ - 1));
  return true;
}
