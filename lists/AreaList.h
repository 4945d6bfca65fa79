#pragma once
// AreaList: the area window's list of areas, one AreaItem per area directory with its counts,
// netmail first and then by name (store/AreaOrder.h). The user selects one area to see and edit
// its settings, or several to give them all the same ones; Enter or a double click opens the
// selected areas' message lists.

#include <string>

#include "interface/Font.h"
#include "interface/ListView.h"

class AreaItem;
class BScrollBar;

class AreaList : public BListView {
 public:
  explicit AreaList(BRect frame);
  ~AreaList() override;  // deletes its rows

  // Adds the vertical scroll bar beside the list, to the list's parent.
  void AttachedToWindow() override;
  // Saves the area shown so far when the user moves on, and shows the one selected alone; an
  // edit that cannot be saved (an address that is none) keeps its area selected.
  void SelectionChanged() override;

  // The row of the single selected area whose settings the fields show, or -1.
  int32 ShownIndex() const { return shownIndex; }
  void SetShownIndex(int32 index) { shownIndex = index; }
  // The area name a row shows, or null.
  const char* NameAt(int32 index) const;
  // The row of the area, or null.
  AreaItem* RowOf(const std::string& name) const;
  // Puts a row for the area into its place in the order; the shown area stays shown.
  AreaItem* AddArea(const char* name);
  // Removes and deletes every row.
  void DeleteRows();

  const BFont* RowFont() const { return &rowFont_; }
  const BFont* BoldFont() const { return &boldFont_; }

 private:
  int32 shownIndex = -1;
  bool restoring_ = false;  // selecting the shown area again, which is no change of area
  BScrollBar* scrollBar = nullptr;
  BFont rowFont_;
  BFont boldFont_;
};
