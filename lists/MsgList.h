#pragma once
// MsgList: the list view of the message list window: rows of four columns (Subject, From, To,
// Flags) under a strip of column buttons, with its own scroll bar. Every change of the selected
// row asks the application to show the row's file ('ARMS' with the row's area), which sends it
// to a message window of that area or to the current one. A row pressed and held or moved is
// dragged out as its file.

#include "interface/Font.h"
#include "interface/ListView.h"

class BScrollBar;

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

  // While set, selection changes send nothing (the window moves the selection along with its
  // row when other rows come and go).
  void SetQuietSelection(bool quiet) { quiet_ = quiet; }

 private:
  struct Column {
    BRect rect;
    const char* label;
  };

  float ascent_ = 0;
  float rowHeight_ = 0;
  BFont rowFont_;
  BFont boldFont_;
  Column columns_[4];
  BPoint frameOrigin_;
  int32 current_ = 0;
  int32 previous_ = 0;
  bool quiet_ = false;
};
