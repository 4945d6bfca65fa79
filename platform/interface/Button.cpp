#include "interface/Button.h"

#include <QObject>
#include <QPushButton>
#include <QString>

#include "app/Message.h"
#include "interface/Window.h"

namespace {
constexpr uint32 kClicked = 'clik';

// Labels are plain text: Qt would take a single '&' as a mnemonic marker, hide it and bind a
// hidden Alt shortcut, so "Save & Exit" would show as "Save _Exit".
QString PlainButtonText(const char* label) {
  return QString::fromUtf8(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QPushButton()) {
  button_ = static_cast<QPushButton*>(Widget());
  button_->setText(PlainButtonText(Label()));
  button_->setAutoDefault(false);
  ApplyNavigation();
  // The click is taken into the window's queue, so the invocation comes after the input that
  // preceded it and never runs beside another handler of the window.
  QObject::connect(button_, &QPushButton::clicked, [this] { PostToSelf(kClicked); });
}

// The widget outlives this part of the object (the view deletes it); its signals must not
// reach a half-destroyed control.
BButton::~BButton() {
  QObject::disconnect(button_, nullptr, nullptr, nullptr);
}

void BButton::SelfMessage(uint32 what) {
  if (what == kClicked && IsEnabled()) Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE) && IsEnabled()) {
    Invoke();
    return;
  }
  BControl::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height) {
  QSize hint = button_->sizeHint();
  if (width != nullptr) *width = static_cast<float>(hint.width() - 1);
  if (height != nullptr) *height = static_cast<float>(hint.height() - 1);
}

void BButton::MakeDefault(bool isDefault) {
  default_ = isDefault;
  button_->setDefault(isDefault);
  BWindow* window = Window();
  if (window == nullptr) return;  // the window learns of it when the button joins it
  if (isDefault && window->DefaultButton() != this) window->SetDefaultButton(this);
  if (!isDefault && window->DefaultButton() == this) window->SetDefaultButton(nullptr);
}

void BButton::AttachedToWindow() {
  BControl::AttachedToWindow();
  if (default_ && Window() != nullptr) Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow() {
  // The window must not answer Return with a button that has left it; the button stays marked
  // as default for the window it joins next.
  BWindow* window = Window();
  if (window != nullptr && window->DefaultButton() == this) {
    const bool wasDefault = default_;
    window->SetDefaultButton(nullptr);
    default_ = wasDefault;
  }
  BControl::DetachedFromWindow();
}

void BButton::LabelChanged() {
  button_->setText(PlainButtonText(Label()));
}
