#pragma once
// HitList: the rows a search found, one HitItem per message, in columns Area, Subject, From,
// To and Written under a strip of their names. Selecting a row asks the application to show
// the message, as a row of a message list does ('ARMS' with "refs" and "Area").

#include <string>

#include "interface/Font.h"
#include "interface/ListItem.h"
#include "interface/ListView.h"
#include "store/MailCatalog.h"

class HitList;

class HitItem : public BListItem {
 public:
  explicit HitItem(SearchHit hit) : hit_(std::move(hit)) {}
  const SearchHit& Hit() const { return hit_; }
  void DrawItem(BView* owner, BRect frame, bool complete = false) override;

 private:
  SearchHit hit_;
};

class HitList : public BListView {
 public:
  static constexpr int kColumns = 5;

  explicit HitList(BRect frame);
  ~HitList() override;  // deletes its rows

  void AttachedToWindow() override;
  void SelectionChanged() override;
  void FrameResized(float width, float height) override;

  // The rows of a search, replacing those of the last one.
  void SetHits(std::vector<SearchHit> hits);
  // Takes out the row of a message that was deleted; true when there was one.
  bool RemoveHit(const std::string& area, const std::string& msgId);
  void DeleteRows();

  // Where column `i` lies in a row of the list's width now, and its label.
  BRect ColumnRect(int i, BRect row) const;
  static const char* ColumnLabel(int i);
  const BFont* RowFont() const { return &rowFont_; }
  const BFont* BoldFont() const { return &boldFont_; }
  // The strip of column names above the list, which the list adds to its parent.
  BView* Strip() const { return strip_; }

 private:
  BFont rowFont_;
  BFont boldFont_;
  float timeWidth_ = 0;  // the Written column's, in the bold font
  BView* strip_ = nullptr;
};
