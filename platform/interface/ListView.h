#pragma once
// BListView: a column of rows (BListItem) that the user selects with the mouse and keys. The
// list does not own its rows: whoever adds a row deletes it after removing it.
//
// Selection. A single-selection list has at most one selected row; in a multiple-selection
// list a click selects one row, Shift+click the range from the last click, Command+click (Ctrl)
// toggles one row. Every change of the selection, by the user or by code, calls
// SelectionChanged() once and then sends the selection message if one is set; selecting what is
// already selected changes nothing and calls nothing.
//
// Invocation. A double click on a selected row, or Enter, invokes the invocation message (the
// invoker's message) with "index" (each selected row), "source" (the list) and "when" added.
//
// Dragging. A mouse press on a row selects it. When the button is then held for the desktop's
// drag time, or the pointer moves by its drag distance with the button down, the list calls
// InitiateDrag() with the point and the row that were pressed (wherever the pointer is now); a
// list that lets rows be dragged overrides it and starts DragMessage(). A press released before
// either is a plain click. Nothing waits for the mouse inside a handler.
//
// Rows come and go one at a time at the cost of moving the table of rows, or many at once in one
// pass over it (AddItems, RemoveItems, ReorderItems): the tops of the rows are measured again
// only when asked for, from the first row that changed, and not at all while every row has the
// same height. The list keeps the indexes of its selected rows, so reading and changing the
// selection costs the rows it touches, never a walk over the whole list.
//
// Scrolling. A scroll bar that targets the list (from a BScrollView or its own) gets the
// list's range, steps and proportion whenever rows come and go or the list is resized.

#include <vector>

#include "interface/Invoker.h"
#include "interface/View.h"

class BListItem;

enum list_view_type { B_SINGLE_SELECTION_LIST, B_MULTIPLE_SELECTION_LIST };

class BListView : public BView, public BInvoker {
 public:
  BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
            uint32 resizingMode = B_FOLLOW_LEFT_TOP,
            uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
  ~BListView() override;  // the rows are not deleted

  // Hooks.
  virtual void SelectionChanged();
  // `index` is the row under `point`; returns whether a drag was started.
  virtual bool InitiateDrag(BPoint point, int32 index, bool wasSelected);
  void AttachedToWindow() override;
  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseUp(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void MessageReceived(BMessage* message) override;
  void KeyDown(const char* bytes, int32 numBytes) override;
  void TargetedByScrollView(BScrollView* scrollView) override;
  void ScrollTo(BPoint where) override;
  void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
  using BView::ScrollTo;

  // Rows. Indexes out of range give false or null.
  bool AddItem(BListItem* item);
  bool AddItem(BListItem* item, int32 index);
  bool AddList(const std::vector<BListItem*>& items);
  bool AddList(const std::vector<BListItem*>& items, int32 index);
  bool RemoveItem(BListItem* item);
  BListItem* RemoveItem(int32 index);
  bool RemoveItems(int32 index, int32 count);
  // Many rows in one pass: each of `items` goes in so that it ends at the index beside it in
  // `indexes` (ascending, within the list as it is afterwards); `indexes` (ascending) name the
  // rows that go. The rows that stay keep their selection; a removed selected row changes it.
  bool AddItems(const std::vector<BListItem*>& items, const std::vector<int32>& indexes);
  bool RemoveItems(const std::vector<int32>& indexes);
  // The list's own rows in a new order (each of them once); the selection goes with its rows.
  bool ReorderItems(const std::vector<BListItem*>& order);
  void MakeEmpty();
  bool ReplaceItem(int32 index, BListItem* item);
  bool SwapItems(int32 a, int32 b);
  bool MoveItem(int32 from, int32 to);
  int32 CountItems() const { return static_cast<int32>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  BListItem* ItemAt(int32 index) const;
  BListItem* FirstItem() const { return ItemAt(0); }
  BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
  int32 IndexOf(const BListItem* item) const;
  int32 IndexOf(BPoint point) const;  // the row under a point of the view, or -1
  bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
  BListItem* const* Items() const { return items_.data(); }
  // Sorts with a comparison of two element addresses (each a BListItem**), as qsort does.
  void SortItems(int (*compare)(const void*, const void*));

  // Selection.
  void SetListType(list_view_type type);
  list_view_type ListType() const { return type_; }
  void Select(int32 index, bool extend = false);
  void Select(int32 from, int32 to, bool extend = false);
  bool IsItemSelected(int32 index) const;
  // The index of the i-th selected row in list order, or -1.
  int32 CurrentSelection(int32 i = 0) const;
  void Deselect(int32 index);
  void DeselectAll();
  void DeselectExcept(int32 exceptFrom, int32 exceptTo);
  void SetSelectionMessage(BMessage* message);
  BMessage* SelectionMessage() const { return selectionMessage_.get(); }
  void SetInvocationMessage(BMessage* message) { SetMessage(message); }
  BMessage* InvocationMessage() const { return Message(); }
  status_t Invoke(BMessage* message = nullptr) override;

  // Geometry and drawing.
  BRect ItemFrame(int32 index) const;
  void InvalidateItem(int32 index);
  void ScrollToSelection();

 protected:
  void FrameChanged(BRect oldFrame, BRect newFrame) override;

 private:
  // Applies a new selection (ascending indexes); calls the hooks when it differs from the old.
  void SetSelection(std::vector<int32> selected);
  // The selected indexes again from the rows themselves, after rows moved.
  void RebuildSelection();
  void SelectionLost();
  void RowsChanged();
  void UpdateScrollBar();
  float RowTop(int32 index) const;
  void MoveSelection(int32 delta, bool extend);
  // Bookkeeping of the heights for rows that came in or went from `index` on.
  void RowsChangedFrom(int32 index);
  void NoteHeightAdded(float height);
  void MeasureAllRows();
  void EnsureTops(int32 upTo) const;
  void StartPressedDrag();

  std::vector<BListItem*> items_;
  // tops_[i] = top of row i, right for i < validTops_; the rest is measured when asked for.
  mutable std::vector<float> tops_;
  mutable int32 validTops_ = 0;
  float totalHeight_ = 0;
  float uniformHeight_ = 0;  // the height of every row; 0 with no rows, -1 when they differ
  // The press that may still become a drag: its row, point and whether the row was selected.
  BListItem* pressed_ = nullptr;
  BPoint pressPoint_;
  bool pressWasSelected_ = false;
  uint32 pressSerial_ = 0;
  list_view_type type_;
  int32 anchor_ = -1;            // the row of the last click, for Shift+click ranges
  std::vector<int32> selected_;  // the indexes of the selected rows, ascending
  std::unique_ptr<BMessage> selectionMessage_;
};
