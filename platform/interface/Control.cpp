#include "interface/Control.h"

#include <QWidget>

#include "app/Message.h"
#include "interface/Window.h"

namespace {
// The command of messages a control posts to itself; the field names the real command.
constexpr uint32 kSelfCommand = '_CSF';
}  // namespace

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags, QWidget* widget)
    : BView(frame, name, resizingMode, flags, widget),
      BInvoker(message, nullptr, nullptr),
      label_(label != nullptr ? label : "") {
  // Qt's own default font is not the kit's: the widget shows the font the view measures with.
  BFont font;
  GetFont(&font);
  Widget()->setFont(font.ToQFont());
}

BControl::~BControl() = default;

void BControl::AttachedToWindow() {
  BView::AttachedToWindow();
  if (!HasTarget() && Window() != nullptr) SetTarget(Window());
}

void BControl::MessageReceived(BMessage* message) {
  if (message->what == kSelfCommand) {
    int32 what = 0;
    if (message->FindInt32("command", &what) == B_OK) SelfMessage(static_cast<uint32>(what));
    return;
  }
  BView::MessageReceived(message);
}

void BControl::SetLabel(const char* label) {
  label_ = label != nullptr ? label : "";
  LabelChanged();
}

void BControl::SetValue(int32 value) {
  value_ = value;
}

void BControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (Widget() != nullptr) Widget()->setEnabled(enabled);
}

status_t BControl::Invoke(BMessage* message) {
  auto copy = PrepareInvocation(message);
  if (!copy) return B_BAD_VALUE;
  // The control itself, not its invoker part: receivers cast "source" back to the view.
  copy->RemoveName("source");
  copy->AddPointer("source", static_cast<BView*>(this));
  if (!HasTarget() && Window() != nullptr) return Window()->PostMessage(copy.get());
  return Deliver(*copy);
}

void BControl::SetFlags(uint32 flags) {
  BView::SetFlags(flags);
  ApplyNavigation();
}

QWidget* BControl::FocusWidget() const {
  return Widget();
}

void BControl::ApplyNavigation() {
  QWidget* focus = FocusWidget();
  if (focus != nullptr)
    focus->setFocusPolicy((Flags() & B_NAVIGABLE) ? Qt::StrongFocus : Qt::ClickFocus);
}

void BControl::PostToSelf(uint32 what) {
  if (Window() == nullptr) {
    SelfMessage(what);
    return;
  }
  BMessage message(kSelfCommand);
  message.AddInt32("command", static_cast<int32>(what));
  Window()->PostMessage(&message, this);
}
