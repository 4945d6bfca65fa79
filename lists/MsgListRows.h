#pragma once
// MsgListRows: the rows of a message list window and their order: the list view's rows, a map
// from MSGID (the file's name) to row, and the rows that wait for a layout to get their place.
// Rows come from a read in batches that know their places, go and come from the store's
// notices a slice at a time, and take a new order from a layout, each in one pass over the
// list (never a search of it per row): in a column order a row's place is found by a binary
// search; in threads new rows wait for the worker's layout.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lists/CmpItems.h"
#include "lists/MsgListReader.h"

class MsgItem;
class MsgList;

class MsgListRows {
 public:
  explicit MsgListRows(MsgList* list) : list_(list) {}
  MsgListRows(const MsgListRows&) = delete;
  MsgListRows& operator=(const MsgListRows&) = delete;
  MsgListRows(MsgListRows&&) = default;
  MsgListRows& operator=(MsgListRows&&) = default;

  // Empties the list; the rows (and those waiting for a place) go to the caller.
  std::vector<MsgItem*> TakeAll();

  // The order the list is in, and the one the next layout puts it in.
  const ListOrder& Order() const { return order_; }
  void SetOrder(const ListOrder& order) { order_ = order; }

  void AddBatch(MsgListBatch& batch);
  void ApplyLayout(const MsgListLayout& layout);
  // Applies the notices' results in order (rows may go, change, move and come); true when the
  // rows want a layout from the worker (threads, whose order only it works out).
  bool Apply(std::vector<MsgListChange>& changes);
  // The rows a layout orders: the list's, then those waiting for a place.
  std::vector<MsgItem*> RowsForLayout() const;

  MsgItem* Find(std::string_view msgId) const;
  // The row's index in the list, or -1.
  int32 IndexOf(const MsgItem* row) const;
  int32 Count() const;
  // The file names of the new rows, each ended by a NUL (one block, however many there are),
  // and how many there are.
  std::string NewRowNames() const;
  int32 CountNew() const;

 private:
  void Forget(MsgItem* row);
  void RemoveMarked(std::vector<MsgItem*>& rows, MsgItem** selectNext);
  void InsertSorted(std::vector<MsgItem*>& rows);

  MsgList* list_;
  ListOrder order_;
  std::unordered_map<std::string_view, MsgItem*> byId_;  // keys point into the rows
  std::vector<MsgItem*> waiting_;                        // for a layout to place them
};
