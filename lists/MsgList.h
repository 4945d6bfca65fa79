#pragma once
// MsgList: the list view of the message list window: rows of five columns (Subject, From, To,
// Written, Flags) under a strip of column buttons, with its own scroll bar. The columns take
// the list's width: Written and Flags as wide as their texts and labels, the rest shared by
// Subject, From and To. A click on a column button asks the window to sort by it
// (MSGLIST_SORT_BY with "column"). Every change of the selected row asks the application to
// show the row's file ('ARMS' with the area), which sends it to a message window of that area
// or to the current one. A row pressed and held or moved is dragged out as its file.

#include <string>

#include "app/EntryRef.h"
#include "interface/Font.h"
#include "interface/ListView.h"
#include "lists/CmpItems.h"

class BButton;
class BScrollBar;
class MsgItem;

enum : uint32 {
  MSGLIST_SORT_BY = 'MLso',  // "column": int32, a ListColumn
};

class MsgList : public BListView {
 public:
  MsgList(BRect frame, const char* name);

  void AttachedToWindow() override;
  void SelectionChanged() override;
  bool InitiateDrag(BPoint point, int32 index, bool wasSelected) override;

  float Ascent() const { return ascent_; }
  float RowHeight() const { return rowHeight_; }
  const BFont* RowFont() const { return &rowFont_; }
  const BFont* BoldFont() const { return &boldFont_; }
  BRect ColumnRect(int index) const { return columns_[index].rect; }
  const char* ColumnLabel(int index) const { return columns_[index].label; }
  BButton* ColumnButton(int index) const { return columns_[index].button; }
  // How far in a reply's subject starts per level of its thread.
  float IndentStep() const { return indentStep_; }
  // The narrowest list in which every column keeps its whole label (once attached).
  float SmallestWidth() const;

  // The folder the rows' files lie in (an area of the mail directory or a dropped one) and
  // its name, with which rows are sent to message windows.
  void SetFolder(const char* path, dev_t device, ino_t inode, const char* area);
  entry_ref RefOf(const MsgItem* row) const;
  MsgItem* Row(int32 index) const;

  // Marks the sorted column's button with the way it sorts.
  void ShowOrder(const ListOrder& order);

  // While set, selection changes send nothing (the window moves the selection along with its
  // row when other rows come and go).
  void SetQuietSelection(bool quiet) { quiet_ = quiet; }

 protected:
  void FrameChanged(BRect oldFrame, BRect newFrame) override;

 private:
  struct Column {
    BRect rect;
    const char* label;
    BButton* button = nullptr;
  };
  void LayOutColumns();
  float LabelWidth(const char* label) const;

  float ascent_ = 0;
  float rowHeight_ = 0;
  float indentStep_ = 0;
  float writtenWidth_ = 0;
  float flagsWidth_ = 0;
  BFont rowFont_;
  BFont boldFont_;
  Column columns_[kListColumns];
  BPoint frameOrigin_;
  std::string area_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string folderPath_;
  ListOrder shownOrder_;
  int32 current_ = 0;
  int32 previous_ = 0;
  bool quiet_ = false;
};
