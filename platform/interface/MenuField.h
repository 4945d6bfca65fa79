#pragma once
// BMenuField: a label and, right of the divider, a button that pops up a menu; the button shows
// the label of the item that holds the menu (the marked item's label for a menu that takes its
// label from the marked item). The field owns the menu.

#include <string>

#include "interface/View.h"

class BMenu;
class BMenuItem;
class QLabel;
class QPushButton;

class BMenuField : public BView {
 public:
  BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
             uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BMenuField() override;

  BMenu* Menu() const { return menu_; }
  BMenuItem* MenuItem() const;  // the item that holds the menu; its label is the button's
  void SetLabel(const char* label);
  const char* Label() const { return label_.c_str(); }
  void SetDivider(float xCoordinate);
  float Divider() const { return divider_; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  void GetPreferredSize(float* width, float* height) override;

  // The Qt button that opens the menu (interface kit internals and the test driver).
  QPushButton* Button() const { return button_; }

 protected:
  void FrameChanged(BRect oldFrame, BRect newFrame) override;

 private:
  void LayOut();
  void ShowItemLabel();

  BMenu* menu_;
  BMenuItem* holder_;  // owns menu_
  QLabel* labelWidget_;
  QPushButton* button_;
  std::string label_;
  float divider_ = 0;
  bool enabled_ = true;
};
