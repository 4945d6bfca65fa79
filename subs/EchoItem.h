#pragma once
// EchoItem: one echo of the subscriptions window, a tick box (whether the point wants its mail),
// the tag, the node's description and what became of the last request for it.

#include <string>
#include <utility>

#include "interface/ListItem.h"

class EchoItem : public BListItem {
 public:
  EchoItem(std::string tag, std::string description, bool ticked, std::string status);

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  // A row is a little taller than its text, so the tick boxes do not touch.
  void Update(BView* owner, const BFont* font) override;

  const std::string& Tag() const { return tag_; }
  const std::string& Description() const { return description_; }
  const std::string& Status() const { return status_; }
  bool IsTicked() const { return ticked_; }
  void SetTicked(bool ticked) { ticked_ = ticked; }
  void SetStatus(std::string status) { status_ = std::move(status); }
  // The tick box of a row drawn in `frame`.
  static BRect BoxFrame(BRect frame);

  // Where the columns begin, from the row's left edge.
  static constexpr float kTagLeft = 24;
  static constexpr float kDescriptionLeft = 190;
  static constexpr float kStatusWidth = 110;

 private:
  std::string tag_;
  std::string description_;
  bool ticked_;
  std::string status_;
};
