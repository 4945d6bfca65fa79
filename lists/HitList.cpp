#include "lists/HitList.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/ScrollBar.h"
#include "interface/StringView.h"
#include "interface/View.h"
#include "shell/ReaderProtocol.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"

namespace {

// Each column's share of what the time (which takes what it needs) leaves of a row's width.
constexpr float kShares[HitList::kColumns - 1] = {0.2f, 0.42f, 0.22f, 0.16f};
const char* const kLabels[HitList::kColumns] = {"Area", "Subject", "From", "To", "Written"};

std::string WrittenText(int64 written) {
  const time_t when = static_cast<time_t>(written);
  struct tm local;
  char text[32] = "";
  if (localtime_r(&when, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

void HitItem::DrawItem(BView* owner, BRect frame, bool complete) {
  auto* list = dynamic_cast<HitList*>(owner);
  if (list == nullptr) return;
  const rgb_color high = owner->HighColor();
  if (IsSelected() || complete) {
    owner->SetHighColor(IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR)
                                     : owner->LowColor());
    owner->FillRect(frame);
  }
  owner->SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
  const bool fresh = (hit_.flags & MSGF_NEW) != 0;
  // The view's own font only: the list's SetFont would measure every row again.
  owner->BView::SetFont(fresh ? list->BoldFont() : list->RowFont());
  font_height height;
  owner->GetFontHeight(&height);
  const float baseline = frame.top + height.ascent + 1;
  const std::string written = WrittenText(hit_.written);
  const std::string* texts[HitList::kColumns] = {&hit_.area, &hit_.subject, &hit_.from, &hit_.to,
                                                 &written};
  for (int i = 0; i < HitList::kColumns; ++i) {
    BRect column = list->ColumnRect(i, frame);
    column.right -= 4;
    owner->ConstrainClippingRegion(&column);
    owner->DrawString(texts[i]->c_str(), BPoint(column.left + 4, baseline));
  }
  owner->ConstrainClippingRegion(nullptr);
  owner->BView::SetFont(list->RowFont());
  owner->SetHighColor(high);
}

HitList::HitList(BRect frame)
    : BListView(frame, "hits", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS) {}

HitList::~HitList() {
  DeleteRows();
}

void HitList::AttachedToWindow() {
  BListView::AttachedToWindow();
  GetFont(&rowFont_);
  boldFont_ = rowFont_;
  boldFont_.SetFamilyAndStyle(nullptr, "Bold");
  // As wide as the time in the bold of a new message; measured once, not per row drawn.
  timeWidth_ = std::ceil(boldFont_.StringWidth("0000-00-00 00:00")) + 12;
  BView* parent = Parent();
  if (parent == nullptr || strip_ != nullptr) return;
  const BRect frame = Frame();
  font_height height;
  rowFont_.GetHeight(&height);
  const float stripHeight = height.ascent + height.descent + 6;
  // The strip of column names takes the top of the list's frame.
  ResizeBy(0, -stripHeight);
  MoveBy(0, stripHeight);
  strip_ = new BView(BRect(frame.left, frame.top, frame.right, frame.top + stripHeight - 1),
                     "columns", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
  strip_->SetViewColor(parent->ViewColor());
  parent->AddChild(strip_);
  FrameResized(Bounds().Width(), Bounds().Height());
  auto* bar = new BScrollBar(BRect(frame.right + 1, frame.top + stripHeight,
                                   frame.right + B_V_SCROLL_BAR_WIDTH, frame.bottom),
                             "hitscroll", this, 0, 0, B_VERTICAL);
  bar->SetResizingMode(B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
  parent->AddChild(bar);
}

void HitList::FrameResized(float width, float height) {
  BListView::FrameResized(width, height);
  if (strip_ == nullptr) return;
  // The labels follow the columns, which follow the list's width.
  while (BView* label = strip_->ChildAt(0)) {
    strip_->RemoveChild(label);
    delete label;
  }
  const BRect row(0, 0, Bounds().Width(), strip_->Bounds().Height());
  for (int i = 0; i < kColumns; ++i) {
    BRect column = ColumnRect(i, row);
    column.left += 4;
    strip_->AddChild(new BStringView(column, nullptr, kLabels[i]));
  }
}

BRect HitList::ColumnRect(int i, BRect row) const {
  const float time = timeWidth_;
  BRect column = row;
  if (i == kColumns - 1) {
    column.left = row.right - time;
    return column;
  }
  const float shared = std::max(row.Width() - time, 0.0f);
  float left = row.left;
  for (int k = 0; k < i; ++k) left += kShares[k] * shared;
  column.left = left;
  column.right = left + kShares[i] * shared - 1;
  return column;
}

const char* HitList::ColumnLabel(int i) {
  return kLabels[i];
}

void HitList::SelectionChanged() {
  const auto* row = dynamic_cast<const HitItem*>(ItemAt(CurrentSelection(0)));
  if (row == nullptr || MailDir == nullptr || MailDir->Path() == nullptr) return;
  const SearchHit& hit = row->Hit();
  BEntry entry((std::string(MailDir->Path()) + "/" + hit.area + "/" + hit.msgId).c_str());
  entry_ref ref;
  if (entry.GetRef(&ref) != B_OK) return;
  // What a message list's row sends: the application picks the message window.
  BMessage show(MSG_READ_MESSAGE);
  show.AddRef("refs", &ref);
  show.AddString(SHOWN_AREA, hit.area.c_str());
  if (be_app != nullptr) be_app->PostMessage(&show);
}

void HitList::SetHits(std::vector<SearchHit> hits) {
  DeleteRows();
  std::vector<BListItem*> rows;
  rows.reserve(hits.size());
  for (SearchHit& hit : hits) rows.push_back(new HitItem(std::move(hit)));
  AddList(rows);
}

bool HitList::RemoveHit(const std::string& area, const std::string& msgId) {
  for (int32 i = 0; i < CountItems(); ++i) {
    auto* row = static_cast<HitItem*>(ItemAt(i));
    if (row->Hit().area != area || row->Hit().msgId != msgId) continue;
    RemoveItem(i);
    delete row;
    return true;
  }
  return false;
}

void HitList::DeleteRows() {
  std::vector<BListItem*> rows(Items(), Items() + CountItems());
  MakeEmpty();
  for (BListItem* row : rows) delete row;
}
