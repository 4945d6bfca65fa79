#pragma once
// AreaList: the area window's list of areas, one text row per area directory, in which the user
// selects one area to see and edit its settings, or several to give them all the same ones.

#include "interface/ListView.h"

class BScrollBar;

class AreaList : public BListView {
 public:
  explicit AreaList(BRect frame);
  ~AreaList() override;  // deletes its rows

  // Adds the vertical scroll bar beside the list, to the list's parent.
  void AttachedToWindow() override;
  // Saves the area shown so far when the user moves on, and shows the one selected alone.
  void SelectionChanged() override;

  // The row of the single selected area whose settings the fields show, or -1.
  int32 ShownIndex() const { return shownIndex; }
  void SetShownIndex(int32 index) { shownIndex = index; }
  // The area name a row shows, or null.
  const char* NameAt(int32 index) const;
  // Removes and deletes every row.
  void DeleteRows();

 private:
  int32 shownIndex = -1;
  BScrollBar* scrollBar = nullptr;
};
