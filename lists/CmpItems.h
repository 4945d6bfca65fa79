#pragma once
// The orders of the message list: by one column (Subject, From, To, Written or Flags), either
// way, or as threads. Every column order is total (ties go by time written, then subject, then
// file name), so a row's place in a sorted list can be found by a binary search.

#include "app/SupportDefs.h"

class MsgItem;

enum class ListColumn : int32 { kSubject = 0, kFrom, kTo, kWritten, kFlags };
constexpr int kListColumns = 5;

struct ListOrder {
  ListColumn column = ListColumn::kSubject;
  bool reversed = false;
  bool threads = false;  // each reply under the message it answers (MsgThreads.h)

  // The order as one number for the window's archive, and back (an unknown number gives the
  // subject order).
  int32 Code() const;
  static ListOrder FromCode(int32 code);
  bool operator==(const ListOrder& other) const = default;
};

// Texts compared byte by byte by unsigned value, except that runs of digits compare by the
// number they make ("Topic 2" before "Topic 10"); equal numbers written differently ("02" and
// "2") still differ, by their bytes.
int CompareNatural(const char* a, const char* b);

// The key a subject sorts by: from its fifth character on when its third character is ':'
// ("Re: Hello" and "AW: Hello" sort as "Hello"), empty when it has fewer than five.
const char* SortKey(const char* subject);

// The order of two rows by `column` (ascending): negative, zero (only for the same file) or
// positive.
int CompareRows(const MsgItem* a, const MsgItem* b, ListColumn column = ListColumn::kSubject);

// Whether `a` goes before `b` in a column order (not threads).
struct RowsBefore {
  ListOrder order;
  bool operator()(const MsgItem* a, const MsgItem* b) const {
    const int c = CompareRows(a, b, order.column);
    return order.reversed ? c > 0 : c < 0;
  }
};

// The subject order for BListView::SortItems (each argument the address of a MsgItem*).
int CmpItems(const void* a, const void* b);
