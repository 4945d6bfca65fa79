#pragma once
// BButton: a push button that invokes its message when clicked (or when Enter reaches the
// window's default button).

#include "interface/Control.h"

class QPushButton;

class BButton : public BControl {
 public:
  BButton(BRect frame, const char* name, const char* label, BMessage* message,
          uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BButton() override;

  void KeyDown(const char* bytes, int32 numBytes) override;
  void AttachedToWindow() override;
  void DetachedFromWindow() override;
  void GetPreferredSize(float* width, float* height) override;

  // The default button answers Enter typed anywhere in its window (BWindow::SetDefaultButton).
  virtual void MakeDefault(bool isDefault);
  bool IsDefault() const { return default_; }

 protected:
  void LabelChanged() override;
  void SelfMessage(uint32 what) override;

 private:
  QPushButton* button_;
  bool default_ = false;
};
