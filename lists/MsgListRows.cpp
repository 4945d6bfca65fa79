#include "lists/MsgListRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "store/FidoMessage.h"

namespace {

// A row's mark (MsgItem::Mark) while a slice of notices is applied.
enum : uint8 {
  kListed = 0,    // in the list, in its place
  kArriving = 1,  // not in the list yet: new, or waiting for a layout
  kLeaving = 2,   // in the list, to be removed and deleted
  kMoving = 3,    // in the list, to be removed and put back where its new header sorts
};

// A column order on the list's own table of rows (each a MsgItem).
struct ItemsBefore {
  RowsBefore before;
  bool operator()(const BListItem* a, const BListItem* b) const {
    return before(static_cast<const MsgItem*>(a), static_cast<const MsgItem*>(b));
  }
};

// Whether a change of header can move a row in `order`.
bool Moves(const MsgItem& now, const MsgItem& fresher, const ListOrder& order) {
  if (order.threads)
    return now.Written() != fresher.Written() || std::string_view(now.Reply()) != fresher.Reply() ||
           std::string_view(now.WholeMsgId()) != fresher.WholeMsgId();
  if (now.Written() != fresher.Written()) return true;
  if (std::string_view(now.Subject()) != fresher.Subject()) return true;
  switch (order.column) {
    case ListColumn::kFrom:
      return std::string_view(now.From()) != fresher.From();
    case ListColumn::kTo:
      return std::string_view(now.To()) != fresher.To();
    case ListColumn::kFlags:
      return now.Flags() != fresher.Flags();
    default:
      return false;
  }
}

}  // namespace

std::vector<MsgItem*> MsgListRows::TakeAll() {
  std::vector<MsgItem*> rows;
  rows.reserve(static_cast<size_t>(list_->CountItems()) + waiting_.size());
  for (int32 i = 0; i < list_->CountItems(); i++) rows.push_back(list_->Row(i));
  rows.insert(rows.end(), waiting_.begin(), waiting_.end());
  list_->SetQuietSelection(true);
  list_->MakeEmpty();
  list_->SetQuietSelection(false);
  byId_.clear();
  waiting_.clear();
  return rows;
}

void MsgListRows::AddBatch(MsgListBatch& batch) {
  std::vector<BListItem*> rows;
  rows.reserve(batch.rows.size());
  for (auto& row : batch.rows) {
    row->SetMark(kListed);
    byId_.emplace(row->MsgId(), row.get());
    rows.push_back(row.release());
  }
  list_->AddItems(rows, batch.indexes);
}

void MsgListRows::ApplyLayout(const MsgListLayout& layout) {
  if (!layout.reorder) return;
  order_ = layout.order;
  std::vector<BListItem*> waiting(waiting_.begin(), waiting_.end());
  for (MsgItem* row : waiting_) row->SetMark(kListed);
  waiting_.clear();
  list_->AddList(waiting);
  std::vector<BListItem*> rows(layout.rows.begin(), layout.rows.end());
  list_->ReorderItems(rows);
  for (size_t i = 0; i < layout.rows.size(); i++)
    layout.rows[i]->SetDepth(layout.depths.empty() ? 0 : layout.depths[i]);
  list_->Invalidate();
}

std::vector<MsgItem*> MsgListRows::RowsForLayout() const {
  std::vector<MsgItem*> rows;
  rows.reserve(static_cast<size_t>(list_->CountItems()) + waiting_.size());
  for (int32 i = 0; i < list_->CountItems(); i++) rows.push_back(list_->Row(i));
  rows.insert(rows.end(), waiting_.begin(), waiting_.end());
  return rows;
}

MsgItem* MsgListRows::Find(std::string_view msgId) const {
  const auto found = byId_.find(msgId);
  return found != byId_.end() ? found->second : nullptr;
}

int32 MsgListRows::IndexOf(const MsgItem* row) const {
  BListItem* const* items = list_->Items();
  const int32 count = list_->CountItems();
  if (!order_.threads) {
    const auto at = std::lower_bound(items, items + count, row, ItemsBefore{{order_}});
    if (at != items + count && *at == row) return static_cast<int32>(at - items);
  }
  // In threads, no comparison gives the order: the table of rows is searched (no row is read).
  const auto at = std::find(items, items + count, row);
  return at != items + count ? static_cast<int32>(at - items) : -1;
}

int32 MsgListRows::Count() const {
  return list_->CountItems();
}

std::string MsgListRows::NewRowNames() const {
  size_t bytes = 0;
  for (int32 i = 0; i < list_->CountItems(); i++)
    if (list_->Row(i)->Flags() & MSGF_NEW) bytes += std::strlen(list_->Row(i)->MsgId()) + 1;
  std::string names;
  names.reserve(bytes);
  for (int32 i = 0; i < list_->CountItems(); i++) {
    if ((list_->Row(i)->Flags() & MSGF_NEW) == 0) continue;
    names.append(list_->Row(i)->MsgId());
    names.push_back('\0');
  }
  return names;
}

int32 MsgListRows::CountNew() const {
  int32 count = 0;
  for (int32 i = 0; i < list_->CountItems(); i++)
    if (list_->Row(i)->Flags() & MSGF_NEW) count++;
  return count;
}

void MsgListRows::Forget(MsgItem* row) {
  const auto found = byId_.find(row->MsgId());
  if (found != byId_.end() && found->second == row) byId_.erase(found);
}

bool MsgListRows::Apply(std::vector<MsgListChange>& changes) {
  std::vector<MsgItem*> marked;    // rows of the list that leave or move
  std::vector<MsgItem*> arriving;  // rows that come in now
  // Headers of moving rows, taken only once they are out of the list, which stays sorted.
  std::vector<std::pair<MsgItem*, std::unique_ptr<MsgItem>>> moved;
  bool repaint = false;
  bool relayout = false;
  for (MsgListChange& change : changes) {
    MsgItem* row = Find(change.msgId);
    if (!change.row) {  // gone, or no message any more
      if (row == nullptr) continue;
      Forget(row);
      if (row->Mark() == kArriving) {
        arriving.erase(std::remove(arriving.begin(), arriving.end(), row), arriving.end());
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), row), waiting_.end());
        delete row;
        continue;
      }
      if (row->Mark() == kListed) marked.push_back(row);
      if (row->Mark() == kMoving)
        moved.erase(std::find_if(moved.begin(), moved.end(),
                                 [row](const auto& entry) { return entry.first == row; }));
      row->SetMark(kLeaving);
      relayout |= order_.threads;
      continue;
    }
    if (row == nullptr) {
      row = change.row.release();
      row->SetMark(kArriving);
      byId_.emplace(row->MsgId(), row);
      arriving.push_back(row);
      continue;
    }
    if (row->Mark() == kMoving) {
      // Moved already in this slice: the latest header is the one it takes once it is out.
      for (auto& [movedRow, header] : moved)
        if (movedRow == row) header = std::move(change.row);
      continue;
    }
    if (row->Mark() == kListed && Moves(*row, *change.row, order_)) {
      if (order_.threads) {
        relayout = true;  // the worker finds its new place; meanwhile it shows the new header
      } else {
        row->SetMark(kMoving);
        marked.push_back(row);
        moved.emplace_back(row, std::move(change.row));
        continue;
      }
    }
    // The map's key points into the row's texts, which the new header replaces.
    auto node = byId_.extract(row->MsgId());
    row->TakeHeader(*change.row);
    node.key() = row->MsgId();
    byId_.insert(std::move(node));
    repaint |= row->Mark() == kListed;
  }

  MsgItem* selectNext = nullptr;
  MsgItem* const selected = list_->Row(list_->CurrentSelection(0));
  const bool selectedMoves = selected != nullptr && selected->Mark() == kMoving;
  RemoveMarked(marked, &selectNext);
  for (auto& [row, header] : moved) {
    auto node = byId_.extract(row->MsgId());
    row->TakeHeader(*header);
    node.key() = row->MsgId();
    byId_.insert(std::move(node));
    row->SetMark(kArriving);
    arriving.push_back(row);
  }
  if (order_.threads) {
    waiting_.insert(waiting_.end(), arriving.begin(), arriving.end());
    relayout |= !arriving.empty();
  } else {
    InsertSorted(arriving);
  }
  if (selectedMoves) {
    // A row that moved keeps its selection quietly; the message window shows it already.
    list_->SetQuietSelection(true);
    list_->Select(IndexOf(selected));
    list_->SetQuietSelection(false);
  } else if (selectNext != nullptr) {
    // Only the selected row's going moves the selection: to the row that followed it, shown.
    list_->Select(IndexOf(selectNext));
    list_->ScrollToSelection();
  }
  if (repaint) list_->Invalidate();
  return relayout;
}

void MsgListRows::RemoveMarked(std::vector<MsgItem*>& rows, MsgItem** selectNext) {
  if (rows.empty()) return;
  const int32 count = list_->CountItems();
  std::vector<int32> indexes;
  indexes.reserve(rows.size());
  // A few rows are found by their order; many, or any in threads, by one walk of the table.
  const bool search = !order_.threads &&
                      static_cast<double>(rows.size()) * std::log2(static_cast<double>(count) + 2) <
                          static_cast<double>(count);
  if (search) {
    for (MsgItem* row : rows) indexes.push_back(IndexOf(row));
    std::sort(indexes.begin(), indexes.end());
  } else {
    for (int32 i = 0; i < count; i++) {
      const uint8 mark = list_->Row(i)->Mark();
      if (mark == kLeaving || mark == kMoving) indexes.push_back(i);
    }
  }
  // The row that follows the selected one, if that one leaves (not if it only moves).
  const int32 selected = list_->CurrentSelection(0);
  if (selected >= 0 && list_->Row(selected)->Mark() == kLeaving) {
    for (int32 i = selected + 1; i < count && *selectNext == nullptr; i++) {
      const uint8 mark = list_->Row(i)->Mark();
      if (mark != kLeaving && mark != kMoving) *selectNext = list_->Row(i);
    }
  }
  list_->SetQuietSelection(true);
  list_->RemoveItems(indexes);
  list_->SetQuietSelection(false);
  for (MsgItem* row : rows)
    if (row->Mark() == kLeaving) delete row;
}

void MsgListRows::InsertSorted(std::vector<MsgItem*>& rows) {
  if (rows.empty()) return;
  const RowsBefore before{order_};
  std::sort(rows.begin(), rows.end(), before);
  BListItem* const* listed = list_->Items();
  const int32 count = list_->CountItems();
  std::vector<int32> indexes;
  indexes.reserve(rows.size());
  std::vector<BListItem*> items;
  items.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    const auto at = std::upper_bound(listed, listed + count, rows[i], ItemsBefore{before});
    indexes.push_back(static_cast<int32>(at - listed) + static_cast<int32>(i));
    items.push_back(rows[i]);
    rows[i]->SetMark(kListed);
  }
  list_->AddItems(items, indexes);
}
