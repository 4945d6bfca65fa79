#include "interface/MenuBar.h"

#include <QMenuBar>

#include "interface/Window.h"

namespace {
// The bar keeps to the height the window layouts of the programs leave for it (rows 0 to 18).
constexpr float kBarHeight = 18;
}  // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout, new QMenuBar()),
      resizeToFit_(resizeToFit) {
  Bar()->setNativeMenuBar(false);  // the bar belongs inside the window, at the view's place
  Bar()->setFont(be_plain_font->ToQFont());
  if (resizeToFit_) ResizeTo(frame.Width(), kBarHeight);
}

BMenuBar::~BMenuBar() {
  if (Window() != nullptr && Window()->KeyMenuBar() == this) Window()->SetKeyMenuBar(nullptr);
}

QMenuBar* BMenuBar::Bar() const {
  return static_cast<QMenuBar*>(Widget());
}

void BMenuBar::AttachedToWindow() {
  BMenu::AttachedToWindow();
  if (Window()->KeyMenuBar() == nullptr) Window()->SetKeyMenuBar(this);
}

void BMenuBar::DetachedFromWindow() {
  if (Window() != nullptr && Window()->KeyMenuBar() == this) Window()->SetKeyMenuBar(nullptr);
  BMenu::DetachedFromWindow();
}

void BMenuBar::GetPreferredSize(float* width, float* height) {
  if (width != nullptr) *width = static_cast<float>(Bar()->sizeHint().width() - 1);
  if (height != nullptr) *height = kBarHeight;
}
