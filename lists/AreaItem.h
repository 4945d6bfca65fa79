#pragma once
// AreaItem: one row of the area window: the area's name, and at the right its number of
// messages and of new ones as the store's catalog counts them; an area with new mail is bold.

#include "interface/StringItem.h"

class AreaItem : public BStringItem {
 public:
  explicit AreaItem(const char* name);

  const char* Name() const { return Text(); }
  // `counted` false: the catalog is still reading the area, so no number is shown yet.
  void SetCounts(int64 messages, int64 fresh, bool counted);
  int64 Messages() const { return messages_; }
  int64 Fresh() const { return fresh_; }
  bool Counted() const { return counted_; }

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;

  // Where the two count columns end, from the row's right edge.
  static constexpr float kFreshRight = 6;
  static constexpr float kMessagesRight = 70;

 private:
  int64 messages_ = 0;
  int64 fresh_ = 0;
  bool counted_ = false;
};
