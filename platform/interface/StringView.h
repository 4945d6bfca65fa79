#pragma once
// BStringView: a line of static text, aligned left, right or centred in its frame.

#include <string>

#include "interface/View.h"

class QLabel;

class BStringView : public BView {
 public:
  BStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW);
  ~BStringView() override;

  void SetText(const char* text);
  const char* Text() const { return text_.c_str(); }
  void SetAlignment(alignment flag);
  alignment Alignment() const { return alignment_; }
  void GetPreferredSize(float* width, float* height) override;

 private:
  QLabel* label_;
  std::string text_;
  alignment alignment_ = B_ALIGN_LEFT;
};
