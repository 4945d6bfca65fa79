#pragma once
// BMenuBar: the row of menus at the top of a window, shown as a QMenuBar. The first menu bar
// added to a window becomes its key menu bar. With resizeToFit the bar takes its preferred
// height (its width stays as given, so a bar wider than its window is cut at the window's edge).

#include "interface/Menu.h"

class QMenuBar;

class BMenuBar : public BMenu {
 public:
  BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
           menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
  ~BMenuBar() override;

  void AttachedToWindow() override;
  void DetachedFromWindow() override;
  void GetPreferredSize(float* width, float* height) override;

  QMenuBar* Bar() const;

 private:
  bool resizeToFit_;
};
