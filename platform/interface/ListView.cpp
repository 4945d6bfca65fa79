/*
 * Shows a column of rows and keeps their order, selection and positions in step as rows come, go
 * and move. The rows are plain pointers that this code never deletes. selected_ holds the
 * ascending indexes of the rows whose own flag is set, and anchor_ the row from which Shift+click
 * extends, or -1. Each edit changes items_, corrects those indexes and the height totals, then
 * calls RowsChangedFrom() to cut the cache of row tops and RowsChanged() to update the scroll bar
 * and redraw. Mouse and keyboard input ends in Select() or Deselect(), and so in SetSelection().
 */
#include "interface/ListView.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/Message.h"
#include "interface/InputRouter.h"
#include "interface/ListItem.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"

namespace {

// The list's own message: the press of `serial` has been held for the drag time.
constexpr uint32 kDragTimeUp = '_LDT';

}  // namespace

// B_WILL_DRAW is forced on, because Draw() is not called without it and no row would appear.
BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW), type_(type) {
  SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
  SetLowColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
  SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
}

BListView::~BListView() = default;

void BListView::SelectionChanged() {}

// A subclass that supports dragging overrides this. It gets the press point, the index of the
// pressed row and whether that row was selected before the press.
bool BListView::InitiateDrag(BPoint, int32, bool) {
  return false;
}

void BListView::AttachedToWindow() {
  BView::AttachedToWindow();
  UpdateScrollBar();
}

void BListView::TargetedByScrollView(BScrollView* scrollView) {
  BView::TargetedByScrollView(scrollView);
  UpdateScrollBar();
}

void BListView::SetFont(const BFont* font, uint32 mask) {
  BView::SetFont(font, mask);
  // A row that draws in another font changes the drawing font, not the list's rows.
  if (IsDrawing()) return;
  BFont now;
  GetFont(&now);
  for (BListItem* item : items_) item->Update(this, &now);
  // Update() may have given any row a new height, so the total, the common height and the cached
  // tops are all worked out afresh.
  MeasureAllRows();
  RowsChanged();
}

// Must run after the row is in items_, as a size of 1 marks the first row. uniformHeight_ is the
// height all rows share, 0 for an empty list and -1 for mixed heights: rows of 18 and 18 keep it
// at 18, and a third of 24 makes it -1.
void BListView::NoteHeightAdded(float height) {
  totalHeight_ += height;
  if (uniformHeight_ == 0 && items_.size() == 1)
    uniformHeight_ = height;
  else if (uniformHeight_ != height)
    uniformHeight_ = -1;
}

// The only place where a list that still has rows can get from -1 back to a common height. After a
// removal the -1 stays, which costs speed but not correctness.
void BListView::MeasureAllRows() {
  totalHeight_ = 0;
  uniformHeight_ = items_.empty() ? 0 : items_[0]->Height();
  for (BListItem* item : items_) {
    totalHeight_ += item->Height();
    if (item->Height() != uniformHeight_) uniformHeight_ = -1;
  }
  validTops_ = 0;
}

// Call it after items_ has changed. validTops_ counts the leading entries of tops_ that still
// hold, so rows before `index` keep theirs. An emptied list sets its total to exactly 0, which
// also drops any rounding left by the subtractions.
void BListView::RowsChangedFrom(int32 index) {
  validTops_ = std::min(validTops_, index);
  if (items_.empty()) {
    totalHeight_ = 0;
    uniformHeight_ = 0;
  }
}

void BListView::EnsureTops(int32 upTo) const {
  if (validTops_ > upTo) return;
  const int32 n = CountItems();
  if (tops_.size() < items_.size() + 1) tops_.resize(items_.size() + 1);
  // Resumes behind the last valid row instead of at the top: with heights 10, 20, 30 and two valid
  // tops (0 and 10), row 2 starts at 10 + 20 = 30.
  float top = validTops_ == 0 ? 0 : tops_[validTops_ - 1] + items_[validTops_ - 1]->Height();
  int32 i = validTops_;
  for (; i <= upTo && i < n; i++) {
    tops_[i] = top;
    top += items_[i]->Height();
  }
  validTops_ = i;
}

float BListView::RowTop(int32 index) const {
  index = std::clamp<int32>(index, 0, CountItems());
  // One past the last row is a legal question; the answer is the line where the next row would
  // begin.
  if (index == CountItems()) return totalHeight_;
  if (uniformHeight_ > 0) return static_cast<float>(index) * uniformHeight_;
  EnsureTops(index);
  return tops_[static_cast<size_t>(index)];
}

BRect BListView::ItemFrame(int32 index) const {
  if (index < 0 || index >= CountItems()) return BRect();
  BRect bounds = Bounds();
  float top = RowTop(index);
  // Rectangles include their last line, hence the -1: a row of height 20 at 40 covers 40 to 59,
  // and the next one starts at 60.
  return BRect(bounds.left, top, bounds.right, top + items_[index]->Height() - 1);
}

// Only y matters; a point beside the text still hits the row. Above the first or below the last
// row the result is -1.
int32 BListView::IndexOf(BPoint point) const {
  if (items_.empty() || point.y < 0 || point.y >= totalHeight_) return -1;
  if (uniformHeight_ > 0) {
    // With rows of 20, y 45 gives 2.25 and so row 2. The bound below catches a division that
    // rounds up to the row count.
    const auto index = static_cast<int32>(std::floor(point.y / uniformHeight_));
    return std::min(index, CountItems() - 1);
  }
  EnsureTops(CountItems() - 1);
  // Finds the first top greater than y and steps back one: with tops 0, 10, 30 and y 10 that is
  // row 2, so the answer is row 1.
  auto next = std::upper_bound(tops_.begin(), tops_.begin() + CountItems(), point.y);
  return static_cast<int32>(next - tops_.begin()) - 1;
}

int32 BListView::IndexOf(const BListItem* item) const {
  auto found = std::find(items_.begin(), items_.end(), item);
  return found == items_.end() ? -1 : static_cast<int32>(found - items_.begin());
}

BListItem* BListView::ItemAt(int32 index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

void BListView::Draw(BRect updateRect) {
  // Rows above the first one the area touches end before it: the search skips them at once.
  int32 first = 0;
  if (updateRect.top > 0) {
    first = IndexOf(BPoint(updateRect.left, updateRect.top));
    if (first < 0) return;  // the area is below the last row
  }
  BFont font;
  GetFont(&font);
  for (int32 i = first; i < CountItems(); i++) {
    BRect frame = ItemFrame(i);
    if (frame.top > updateRect.bottom) break;
    if (frame.bottom < updateRect.top) continue;
    // A row may change pens and fonts; the next row starts from the list's own.
    rgb_color high = HighColor();
    rgb_color low = LowColor();
    items_[i]->DrawItem(this, frame, false);
    SetHighColor(high);
    SetLowColor(low);
    // The base version is named on purpose: the list's own SetFont() is the one that measures rows
    // again, and this only restores the drawing font.
    BView::SetFont(&font);
    ConstrainClippingRegion(nullptr);
  }
}

void BListView::RowsChanged() {
  UpdateScrollBar();
  Invalidate();
}

bool BListView::AddItem(BListItem* item) {
  return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index) {
  if (item == nullptr || index < 0 || index > CountItems()) return false;
  BFont font;
  GetFont(&font);
  // The row is measured before its height is counted; totals taken earlier would use the height
  // from before it joined.
  item->Update(this, &font);
  bool selected = item->IsSelected();
  items_.insert(items_.begin() + index, item);
  if (anchor_ >= index) anchor_++;
  // selected_ ascends, so only its tail from `index` on has to move: inserting at 2 turns 1, 4
  // into 1, 5.
  for (auto at = std::lower_bound(selected_.begin(), selected_.end(), index); at != selected_.end();
       ++at)
    ++*at;
  NoteHeightAdded(item->Height());
  RowsChangedFrom(index);
  RowsChanged();
  // A row that comes in selected takes part in the selection as the list's rules say.
  if (selected) {
    // The flag is cleared first because selected_ does not know the row yet; Select() then adds it
    // like any other selection and notifies. In a single selection list it replaces the old one.
    item->Deselect();
    Select(index, type_ == B_MULTIPLE_SELECTION_LIST);
  }
  return true;
}

bool BListView::AddList(const std::vector<BListItem*>& items) {
  return AddList(items, CountItems());
}

bool BListView::AddList(const std::vector<BListItem*>& items, int32 index) {
  if (index < 0 || index > CountItems()) return false;
  // Checked before anything is touched, so a refused call leaves the list and the rows as they
  // were.
  if (std::find(items.begin(), items.end(), nullptr) != items.end()) return false;
  BFont font;
  GetFont(&font);
  for (BListItem* item : items) {
    item->Update(this, &font);
    // Unlike AddItem(), a batch comes in unselected, so no selection change has to be reported.
    item->Deselect();
  }
  items_.insert(items_.begin() + index, items.begin(), items.end());
  if (anchor_ >= index) anchor_ += static_cast<int32>(items.size());
  for (auto at = std::lower_bound(selected_.begin(), selected_.end(), index); at != selected_.end();
       ++at)
    *at += static_cast<int32>(items.size());
  for (BListItem* item : items) {
    totalHeight_ += item->Height();
    // NoteHeightAdded() does not fit here, as it recognises a first row by a list size of 1 and
    // the whole batch is already inserted.
    if (uniformHeight_ == 0) uniformHeight_ = item->Height();
    if (item->Height() != uniformHeight_) uniformHeight_ = -1;
  }
  RowsChangedFrom(index);
  RowsChanged();
  return true;
}

bool BListView::RemoveItem(BListItem* item) {
  return RemoveItem(IndexOf(item)) != nullptr;
}

BListItem* BListView::RemoveItem(int32 index) {
  BListItem* item = ItemAt(index);
  if (item == nullptr) return nullptr;
  RemoveItems(index, 1);
  return item;
}

bool BListView::RemoveItems(int32 index, int32 count) {
  if (index < 0 || count < 0 || index + count > CountItems()) return false;
  if (count == 0) return true;
  bool selectionLost = false;
  for (int32 i = index; i < index + count; i++) {
    if (items_[i]->IsSelected()) selectionLost = true;
    items_[i]->Deselect();
    totalHeight_ -= items_[i]->Height();
    // A pressed row that leaves the list must not start a drag later.
    if (items_[i] == pressed_) pressed_ = nullptr;
  }
  items_.erase(items_.begin() + index, items_.begin() + index + count);
  // Past the removed range the anchor moves up with its row, inside it the anchor is lost:
  // removing 3 rows from 2 turns anchor 7 into 4 and anchor 3 into -1.
  if (anchor_ >= index + count)
    anchor_ -= count;
  else if (anchor_ >= index)
    anchor_ = -1;
  const auto from = std::lower_bound(selected_.begin(), selected_.end(), index);
  const auto to = std::lower_bound(from, selected_.end(), index + count);
  // Drops the selected indexes inside the range and shifts those behind it: with 1, 3, 6 selected,
  // removing rows 2 to 4 leaves 1, 3.
  for (auto at = selected_.erase(from, to); at != selected_.end(); ++at) *at -= count;
  RowsChangedFrom(index);
  RowsChanged();
  // Reported last, when indexes, heights and scroll bar agree again, since the hook may call back
  // into the list. Selected rows that merely shift are not reported.
  if (selectionLost) SelectionLost();
  return true;
}

void BListView::SelectionLost() {
  SelectionChanged();
  if (selectionMessage_) Invoke(selectionMessage_.get());
}

// The indexes are positions in the finished list, strictly ascending: adding X and Y at 0 and 2 to
// A, B gives X, A, Y, B. The rows join unselected, and a refused call changes nothing.
bool BListView::AddItems(const std::vector<BListItem*>& items, const std::vector<int32>& indexes) {
  const size_t total = items_.size() + items.size();
  if (items.size() != indexes.size()) return false;
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i] == nullptr || indexes[i] < 0 || static_cast<size_t>(indexes[i]) >= total ||
        (i > 0 && indexes[i] <= indexes[i - 1]))
      return false;
  }
  if (items.empty()) return true;
  BFont font;
  GetFont(&font);
  std::vector<BListItem*> merged;
  merged.reserve(total);
  size_t next = 0;  // the next row of `items`
  size_t old = 0;   // the next row already in the list
  for (size_t at = 0; at < total; at++) {
    if (next < items.size() && static_cast<size_t>(indexes[next]) == at) {
      BListItem* item = items[next++];
      item->Update(this, &font);
      item->Deselect();
      totalHeight_ += item->Height();
      if (uniformHeight_ == 0) uniformHeight_ = item->Height();
      if (item->Height() != uniformHeight_) uniformHeight_ = -1;
      merged.push_back(item);
    } else {
      merged.push_back(items_[old++]);
    }
  }
  // Every earlier row moves down by the new rows that land before it: one walk, as both ascend.
  size_t before = 0;
  // In that example A, at 0, has one new row before it and goes to 1; B, at 1, passes both and
  // goes to 3. `before` only grows, so the indexes passed in must ascend.
  auto shifted = [&indexes, &before](int32 index) {
    while (before < indexes.size() && indexes[before] <= index + static_cast<int32>(before))
      before++;
    return index + static_cast<int32>(before);
  };
  for (int32& at : selected_) at = shifted(at);
  // The anchor may lie above the last selected row, so its walk starts over.
  before = 0;
  if (anchor_ >= 0) anchor_ = shifted(anchor_);
  items_.swap(merged);
  RowsChangedFrom(indexes.front());
  RowsChanged();
  return true;
}

// Takes strictly ascending indexes, all checked before the first change. One pass keeps the
// remaining rows, which avoids an erase for each removed row.
bool BListView::RemoveItems(const std::vector<int32>& indexes) {
  for (size_t i = 0; i < indexes.size(); i++) {
    if (indexes[i] < 0 || indexes[i] >= CountItems() || (i > 0 && indexes[i] <= indexes[i - 1]))
      return false;
  }
  if (indexes.empty()) return true;
  bool selectionLost = false;
  std::vector<BListItem*> kept;
  kept.reserve(items_.size() - indexes.size());
  size_t next = 0;
  for (size_t at = 0; at < items_.size(); at++) {
    BListItem* item = items_[at];
    if (next < indexes.size() && static_cast<size_t>(indexes[next]) == at) {
      next++;
      if (item->IsSelected()) selectionLost = true;
      item->Deselect();
      totalHeight_ -= item->Height();
      if (item == pressed_) pressed_ = nullptr;
    } else {
      kept.push_back(item);
    }
  }
  // Rows that stay move up by the removed rows before them; the removed ones leave the lists.
  auto moved = [&indexes](int32 index, bool* removed) {
    // The position found equals the number of removed rows before `index`: with 1 and 4 removed,
    // row 5 becomes 3, while row 4 itself is reported as removed.
    const auto at = std::lower_bound(indexes.begin(), indexes.end(), index);
    *removed = at != indexes.end() && *at == index;
    return index - static_cast<int32>(at - indexes.begin());
  };
  std::vector<int32> selected;
  for (int32 index : selected_) {
    bool removed = false;
    const int32 now = moved(index, &removed);
    if (!removed) selected.push_back(now);
  }
  selected_.swap(selected);
  if (anchor_ >= 0) {
    bool removed = false;
    const int32 now = moved(anchor_, &removed);
    anchor_ = removed ? -1 : now;
  }
  items_.swap(kept);
  RowsChangedFrom(indexes.front());
  RowsChanged();
  if (selectionLost) SelectionLost();
  return true;
}

// `order` must hold the same rows in another sequence, because the total and common heights are
// carried over unchanged. The anchor is looked up by row and so follows it.
bool BListView::ReorderItems(const std::vector<BListItem*>& order) {
  if (order.size() != items_.size()) return false;
  BListItem* anchor = ItemAt(anchor_);
  items_ = order;
  anchor_ = anchor != nullptr ? IndexOf(anchor) : -1;
  RebuildSelection();
  RowsChangedFrom(0);
  RowsChanged();
  return true;
}

// Takes the rows' own flags as the truth and rewrites the indexes from them, in ascending order.
// It notifies nobody, as the same rows stay selected.
void BListView::RebuildSelection() {
  selected_.clear();
  for (int32 index = 0; index < CountItems(); index++)
    if (items_[index]->IsSelected()) selected_.push_back(index);
}

void BListView::MakeEmpty() {
  RemoveItems(0, CountItems());
}

bool BListView::ReplaceItem(int32 index, BListItem* item) {
  if (item == nullptr || ItemAt(index) == nullptr) return false;
  bool selected = items_[index]->IsSelected();
  items_[index]->Deselect();
  BFont font;
  GetFont(&font);
  item->Update(this, &font);
  // The new row inherits the selection of the old one. The selected indexes stay the same, so
  // neither selected_ nor the hook is involved.
  if (selected)
    item->Select();
  else
    item->Deselect();
  if (items_[index] == pressed_) pressed_ = nullptr;
  totalHeight_ += item->Height() - items_[index]->Height();
  if (item->Height() != uniformHeight_) uniformHeight_ = -1;
  items_[index] = item;
  RowsChangedFrom(index);
  RowsChanged();
  return true;
}

bool BListView::SwapItems(int32 a, int32 b) {
  if (ItemAt(a) == nullptr || ItemAt(b) == nullptr) return false;
  std::swap(items_[a], items_[b]);
  // The Shift+click anchor stays on the row that was clicked, wherever it went.
  if (anchor_ == a)
    anchor_ = b;
  else if (anchor_ == b)
    anchor_ = a;
  // When both rows are selected, or neither is, the set of selected indexes does not change.
  if (items_[a]->IsSelected() != items_[b]->IsSelected()) RebuildSelection();
  RowsChangedFrom(std::min(a, b));
  RowsChanged();
  return true;
}

// `to` is the row's index in the finished list: moving 0 to 2 turns A, B, C, D into B, C, A, D.
bool BListView::MoveItem(int32 from, int32 to) {
  if (ItemAt(from) == nullptr || ItemAt(to) == nullptr) return false;
  BListItem* item = items_[from];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
  // The rows between the two places shift by one to fill the gap, and the anchor goes along: in a
  // move from 0 to 2, anchor 1 becomes 0.
  if (anchor_ == from)
    anchor_ = to;
  else if (from < to && anchor_ > from && anchor_ <= to)
    anchor_--;
  else if (from > to && anchor_ >= to && anchor_ < from)
    anchor_++;
  RebuildSelection();
  RowsChangedFrom(std::min(from, to));
  RowsChanged();
  return true;
}

// The comparison gets pointers to the elements, each a BListItem*, so it has to dereference once
// to reach a row. qsort() promises no order among equal rows.
void BListView::SortItems(int (*compare)(const void*, const void*)) {
  if (compare == nullptr || items_.size() < 2) return;
  BListItem* anchor = ItemAt(anchor_);
  std::qsort(items_.data(), items_.size(), sizeof(BListItem*), compare);
  anchor_ = anchor != nullptr ? IndexOf(anchor) : -1;
  RebuildSelection();
  RowsChangedFrom(0);
  RowsChanged();
}

void BListView::SetListType(list_view_type type) {
  type_ = type;
  if (type_ == B_SINGLE_SELECTION_LIST) {
    int32 first = CurrentSelection(0);
    // Of several selected rows the topmost one stays.
    if (first >= 0) DeselectExcept(first, first);
  }
}

// `selected` must be ascending, free of duplicates and within the list, since its values index
// items_ directly. An unchanged selection returns early, without a redraw or a notification.
void BListView::SetSelection(std::vector<int32> selected) {
  if (selected == selected_) return;
  // Both lists ascend: one walk finds the rows that leave and those that join.
  size_t old = 0;
  size_t now = 0;
  while (old < selected_.size() || now < selected.size()) {
    // From 1, 3 to 3, 5 the walk deselects 1, passes over 3 and selects 5, so just the two rows
    // that changed are redrawn.
    if (now == selected.size() || (old < selected_.size() && selected_[old] < selected[now])) {
      items_[selected_[old]]->Deselect();
      InvalidateItem(selected_[old++]);
    } else if (old == selected_.size() || selected[now] < selected_[old]) {
      items_[selected[now]]->Select();
      InvalidateItem(selected[now++]);
    } else {
      old++;
      now++;
    }
  }
  // Stored before the hook and the message go out, so that both report the new selection.
  selected_.swap(selected);
  SelectionChanged();
  if (selectionMessage_) Invoke(selectionMessage_.get());
}

void BListView::Select(int32 index, bool extend) {
  Select(index, index, extend);
}

// The ends may come in either order, and a range that leaves the list is ignored. A single
// selection list takes just the higher end.
void BListView::Select(int32 from, int32 to, bool extend) {
  if (from > to) std::swap(from, to);
  if (from < 0 || to >= CountItems()) return;
  if (type_ == B_SINGLE_SELECTION_LIST) {
    from = to;
    extend = false;
  }
  std::vector<int32> selected;
  selected.reserve((extend ? selected_.size() : 0) + static_cast<size_t>(to - from + 1));
  // Without `extend` the walk starts at the end, so no old index is copied. With it, old rows 1,
  // 4, 9 and the range 3 to 5 merge into 1, 3, 4, 5, 9, still ascending and without duplicates.
  auto kept = extend ? selected_.begin() : selected_.end();
  for (; kept != selected_.end() && *kept < from; ++kept) selected.push_back(*kept);
  for (int32 i = from; i <= to; i++) selected.push_back(i);
  for (; kept != selected_.end(); ++kept)
    if (*kept > to) selected.push_back(*kept);
  SetSelection(std::move(selected));
}

bool BListView::IsItemSelected(int32 index) const {
  BListItem* item = ItemAt(index);
  return item != nullptr && item->IsSelected();
}

int32 BListView::CurrentSelection(int32 i) const {
  if (i < 0 || static_cast<size_t>(i) >= selected_.size()) return -1;
  return selected_[static_cast<size_t>(i)];
}

void BListView::Deselect(int32 index) {
  if (!IsItemSelected(index)) return;
  std::vector<int32> selected = selected_;
  // The check above guarantees that the index is in the list, so the search lands exactly on it.
  selected.erase(std::lower_bound(selected.begin(), selected.end(), index));
  SetSelection(std::move(selected));
}

void BListView::DeselectAll() {
  SetSelection({});
}

void BListView::DeselectExcept(int32 exceptFrom, int32 exceptTo) {
  if (exceptFrom > exceptTo) std::swap(exceptFrom, exceptTo);
  std::vector<int32> selected;
  for (int32 index : selected_)
    if (index >= exceptFrom && index <= exceptTo) selected.push_back(index);
  SetSelection(std::move(selected));
}

void BListView::SetSelectionMessage(BMessage* message) {
  selectionMessage_.reset(message);
}

// Sends one "index" entry for each selected row, and none when nothing is selected. Old entries of
// the model are removed first, as adding would append to them.
status_t BListView::Invoke(BMessage* message) {
  auto copy = PrepareInvocation(message);
  if (!copy) return B_BAD_VALUE;
  copy->RemoveName("source");
  // The pointer is stored as a BView*, which may differ in address from the list's BInvoker part;
  // a receiver has to read it back as that type.
  copy->AddPointer("source", static_cast<BView*>(this));
  copy->RemoveName("index");
  for (int32 index : selected_) copy->AddInt32("index", index);
  // Until a target is set, messages go to the list's own window.
  if (!HasTarget() && Window() != nullptr) return Window()->PostMessage(copy.get());
  return Deliver(*copy);
}

void BListView::InvalidateItem(int32 index) {
  BRect frame = ItemFrame(index);
  if (frame.IsValid()) Invalidate(frame);
}

void BListView::ScrollToSelection() {
  int32 index = CurrentSelection(0);
  if (index < 0) return;
  BRect frame = ItemFrame(index);
  BRect bounds = Bounds();
  // Scrolls no further than needed. A row that ends at 259 in a view with Height() 199 gives a top
  // of 60, so it becomes the last visible row.
  if (frame.top < bounds.top)
    ScrollTo(BPoint(bounds.left, frame.top));
  else if (frame.bottom > bounds.bottom)
    ScrollTo(BPoint(bounds.left, std::max(0.0f, frame.bottom - bounds.Height())));
}

void BListView::ScrollTo(BPoint where) {
  if (Bounds().LeftTop() != where) BView::ScrollTo(where);
  if (BScrollBar* bar = ScrollBar(B_VERTICAL)) bar->SetValue(where.y);
  if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) bar->SetValue(where.x);
}

void BListView::UpdateScrollBar() {
  BScrollBar* bar = ScrollBar(B_VERTICAL);
  BRect bounds = Bounds();
  // Bounds from 0 to 199 show 200 lines. With 15 rows of 20, the total is 300 and the range ends
  // at 100; a page step of 180 keeps one row in sight.
  float visible = bounds.Height() + 1;
  float total = totalHeight_;
  float max = std::max(0.0f, total - visible);
  if (bar != nullptr) {
    float small = items_.empty() ? 20 : std::max(1.0f, items_[0]->Height());
    bar->SetSteps(small, std::max(small, visible - small));
    bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1);
    bar->SetRange(0, max);
  }
  // After rows have gone or the view has grown, the old position may lie past the end. This
  // applies without a scroll bar too.
  if (bounds.top > max) ScrollTo(BPoint(bounds.left, max));
}

void BListView::FrameChanged(BRect oldFrame, BRect newFrame) {
  BView::FrameChanged(oldFrame, newFrame);
  UpdateScrollBar();
}

void BListView::MouseDown(BPoint where) {
  if (IsFocus() == false && (Flags() & B_NAVIGABLE) != 0) MakeFocus(true);
  int32 index = IndexOf(where);
  if (index < 0) return;
  int32 clicks = 1;
  int32 mods = 0;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
    clicks = Window()->CurrentMessage()->GetInt32("clicks", 1);
    mods = Window()->CurrentMessage()->GetInt32("modifiers", 0);
  }
  bool wasSelected = IsItemSelected(index);
  // The first click of a double-click selects the row, so the second finds it selected and
  // invokes. It returns before a drag is prepared.
  if (clicks >= 2 && wasSelected) {
    Invoke();
    return;
  }
  if (type_ == B_MULTIPLE_SELECTION_LIST && (mods & B_SHIFT_KEY) != 0 && anchor_ >= 0) {
    // anchor_ stays put here, so that repeated Shift+clicks all extend from the same row.
    Select(anchor_, index, false);
  } else if (type_ == B_MULTIPLE_SELECTION_LIST && (mods & B_COMMAND_KEY) != 0) {
    if (wasSelected)
      Deselect(index);
    else
      Select(index, true);
    anchor_ = index;
  } else {
    Select(index);
    anchor_ = index;
  }
  // A press may become a drag: by moving (MouseMoved) or by being held (the timer's message).
  pressed_ = items_[index];
  pressPoint_ = where;
  pressWasSelected_ = wasSelected;
  // Timers of earlier presses are not cancelled; their number no longer matches and
  // MessageReceived() ignores them.
  const uint32 serial = ++pressSerial_;
  // The widget is the timer's context, so the callback is dropped if the widget is destroyed
  // first. It only posts a message, so that the drag starts in turn with the window's other input.
  QTimer::singleShot(QApplication::startDragTime(), static_cast<QObject*>(Widget()),
                     [this, serial] {
                       if (Window() == nullptr) return;
                       BMessage held(kDragTimeUp);
                       held.AddInt32("serial", static_cast<int32>(serial));
                       Window()->PostMessage(&held, this);
                     });
}

void BListView::MouseUp(BPoint where) {
  pressed_ = nullptr;
  BView::MouseUp(where);
}

void BListView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {
  BView::MouseMoved(where, transit, dragMessage);
  if (pressed_ == nullptr) return;
  int32 buttons = 0;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
    buttons = Window()->CurrentMessage()->GetInt32("buttons", 0);
  // The button went up without MouseUp() being seen here, so the press is over.
  if (buttons == 0) {
    pressed_ = nullptr;
    return;
  }
  // Adds the horizontal and vertical way: 6 right and 5 down make 11, enough for a drag distance
  // of 10.
  const float moved = std::fabs(where.x - pressPoint_.x) + std::fabs(where.y - pressPoint_.y);
  if (moved >= static_cast<float>(QApplication::startDragDistance())) StartPressedDrag();
}

void BListView::MessageReceived(BMessage* message) {
  if (message->what != kDragTimeUp) {
    BView::MessageReceived(message);
    return;
  }
  // The row must still be pressed, the timer must belong to this press, and a button must be down
  // at this moment, as the message may have waited in the queue.
  if (pressed_ != nullptr && static_cast<uint32>(message->GetInt32("serial", 0)) == pressSerial_ &&
      InputRouter::CurrentButtons() != 0)
    StartPressedDrag();
}

void BListView::StartPressedDrag() {
  BListItem* item = pressed_;
  // Cleared first, so that one press starts at most one drag, whichever of movement and timer
  // comes first.
  pressed_ = nullptr;
  // Rows may have moved since the press, so the index is looked up anew; a row that is gone gives
  // -1 and no drag.
  const int32 index = IndexOf(item);
  if (index >= 0) InitiateDrag(pressPoint_, index, pressWasSelected_);
}

void BListView::MoveSelection(int32 delta, bool extend) {
  if (items_.empty()) return;
  // Moving down starts from the last selected row, moving up from the first.
  int32 current = CurrentSelection(0);
  // With rows 2 to 5 selected, Down goes to 6 and Up to 1.
  if (delta > 0 && current >= 0) current = selected_.back();
  // Clamping lets Home and End pass the whole row count as their step. With nothing selected the
  // result is row 0.
  int32 next = current < 0 ? 0 : std::clamp<int32>(current + delta, 0, CountItems() - 1);
  if (extend && type_ == B_MULTIPLE_SELECTION_LIST)
    Select(next, true);
  else
    Select(next);
  anchor_ = next;
  ScrollToSelection();
}

void BListView::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes < 1) return;
  int32 held = 0;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
    held = Window()->CurrentMessage()->GetInt32("modifiers", 0);
  bool shift = (held & B_SHIFT_KEY) != 0;
  BRect bounds = Bounds();
  // A page is the number of rows that fit, judged by the first row's height: 200 lines with rows
  // of 20 make 10. It is at least 1, so the page keys work in a tiny view as well.
  int32 page = items_.empty()
                   ? 1
                   : std::max<int32>(1, static_cast<int32>((bounds.Height() + 1) /
                                                           std::max(1.0f, items_[0]->Height())));
  switch (static_cast<uint8>(bytes[0])) {
    case B_UP_ARROW:
      MoveSelection(-1, shift);
      break;
    case B_DOWN_ARROW:
      MoveSelection(1, shift);
      break;
    case B_PAGE_UP:
      MoveSelection(-page, shift);
      break;
    case B_PAGE_DOWN:
      MoveSelection(page, shift);
      break;
    case B_HOME:
      if (!items_.empty()) MoveSelection(-CountItems(), shift);
      break;
    case B_END:
      if (!items_.empty()) MoveSelection(CountItems(), shift);
      break;
    case B_ENTER:
    case B_SPACE:
      if (CurrentSelection(0) >= 0) Invoke();
      break;
    default:
      BView::KeyDown(bytes, numBytes);
  }
}
