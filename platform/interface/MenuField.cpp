/*
 * Puts a text label and a push button side by side and keeps the button's text equal to the label
 * of the item that holds the menu. A change to that item's Qt action leads to ShowItemLabel(), so
 * code that relabels the item needs no call to the field. Sizes go through LayOut(), which runs
 * again when the divider or the frame changes. The holding item owns the menu, so deleting the
 * item ends both.
 */
#include "interface/MenuField.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "interface/Menu.h"
#include "interface/MenuItem.h"

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags, new QWidget()),
      menu_(menu),
      label_(label != nullptr ? label : "") {
  BFont font;
  GetFont(&font);
  Widget()->setFont(font.ToQFont());
  labelWidget_ = new QLabel(Widget());
  labelWidget_->setTextFormat(Qt::PlainText);
  labelWidget_->setText(QString::fromUtf8(label_.c_str()));
  button_ = new QPushButton(Widget());
  Widget()->setFocusProxy(button_);
  SetKeyTarget(button_);
  // The holding item owns the menu, as an item of a menu bar would; its label is the button's.
  holder_ = new BMenuItem(menu_);
  if (menu_ != nullptr) {
    menu_->fieldOwner_ = this;
    button_->setMenu(menu_->QtMenu());
    if (BMenuItem* marked = menu_->FindMarked(); marked != nullptr && menu_->IsLabelFromMarked())
      holder_->SetLabel(marked->Label());
  }
  QObject::connect(holder_->Action(), &QAction::changed, button_, [this] { ShowItemLabel(); });
  // A label 40.2 wide puts the divider at 41 + 5 = 46; an empty label gives 0, which hides the
  // label and leaves the button the full width.
  divider_ = label_.empty() ? 0 : std::ceil(StringWidth(label_.c_str())) + 5;
  ShowItemLabel();
  LayOut();
}

BMenuField::~BMenuField() {
  // Cut first, so that no change to the action during teardown reaches ShowItemLabel().
  QObject::disconnect(holder_->Action(), nullptr, button_, nullptr);
  if (menu_ != nullptr) {
    button_->setMenu(nullptr);
    menu_->fieldOwner_ = nullptr;
  }
  delete holder_;
}

BMenuItem* BMenuField::MenuItem() const {
  return holder_;
}

void BMenuField::ShowItemLabel() {
  QString text = QString::fromUtf8(holder_->Label());
  // Qt reads a single "&" in button text as a mnemonic mark, so "R&D" is passed as "R&&D" to show
  // unchanged.
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  button_->setText(text);
}

// The divider stays where it is, even if the new text is wider.
void BMenuField::SetLabel(const char* label) {
  label_ = label != nullptr ? label : "";
  labelWidget_->setText(QString::fromUtf8(label_.c_str()));
}

void BMenuField::SetDivider(float xCoordinate) {
  divider_ = std::max(0.0f, xCoordinate);
  LayOut();
}

void BMenuField::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Widget()->setEnabled(enabled);
  if (menu_ != nullptr) menu_->SetEnabled(enabled);
}

void BMenuField::GetPreferredSize(float* width, float* height) {
  if (width != nullptr) *width = Bounds().Width();
  if (height != nullptr) *height = static_cast<float>(button_->sizeHint().height() - 1);
}

void BMenuField::FrameChanged(BRect oldFrame, BRect newFrame) {
  BView::FrameChanged(oldFrame, newFrame);
  LayOut();
}

void BMenuField::LayOut() {
  BRect bounds = Bounds();
  // A view's width is one less than its pixel count: 99 means 100 pixels. A divider of 120 is then
  // cut to 100 and the button gets width 0.
  int width = static_cast<int>(std::lround(bounds.Width() + 1));
  int height = static_cast<int>(std::lround(bounds.Height() + 1));
  int divider = std::min(width, static_cast<int>(std::lround(divider_)));
  labelWidget_->setGeometry(0, 0, divider, height);
  labelWidget_->setVisible(divider > 0);
  button_->setGeometry(divider, 0, std::max(0, width - divider), height);
}
