#pragma once
// BStringItem: a list row that shows one line of text, highlighted while selected.

#include <string>

#include "interface/ListItem.h"

class BStringItem : public BListItem {
 public:
  explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
  ~BStringItem() override;

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  void Update(BView* owner, const BFont* font) override;

  virtual void SetText(const char* text);
  const char* Text() const { return text_.c_str(); }

 private:
  std::string text_;
  float baseline_ = 0;  // from the row's top, set by Update()
};
