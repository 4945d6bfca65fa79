#include "interface/TextControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/Message.h"

namespace {

Qt::Alignment QtAlignment(alignment flag) {
  switch (flag) {
    case B_ALIGN_RIGHT:
      return Qt::AlignRight;
    case B_ALIGN_CENTER:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

// The first `count` code points of `text`; a pair of UTF-16 halves is never split.
QString FirstChars(const QString& text, int32 count) {
  int32 chars = 0;
  qsizetype units = 0;
  while (units < text.size() && chars < count) {
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    ++chars;
  }
  return text.left(units);
}

int32 CountChars(const QString& text) {
  return static_cast<int32>(text.toUcs4().size());
}

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QWidget()),
      text_(text != nullptr ? text : "") {
  label_ = new QLabel(Widget());
  label_->setTextFormat(Qt::PlainText);
  label_->setText(QString::fromUtf8(Label()));
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit_ = new QLineEdit(Widget());
  edit_->setText(QString::fromUtf8(text_.c_str()));
  Widget()->setFocusProxy(edit_);
  SetKeyTarget(edit_);
  divider_ = Label()[0] != '\0' ? std::ceil(StringWidth(Label())) + 5 : 0;

  QObject::connect(edit_, &QLineEdit::textChanged, [this](const QString& now) {
    if (maxChars_ > 0 && CountChars(now) > maxChars_) {
      // Typing and pasting stop at the limit; setting the text again calls back with the cut.
      const int cursor = edit_->cursorPosition();
      const QString cut = FirstChars(now, maxChars_);
      edit_->setText(cut);
      edit_->setCursorPosition(std::min(cursor, static_cast<int>(cut.size())));
      return;
    }
    text_ = now.toUtf8().toStdString();
  });
  QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString&) {
    changed_ = true;
    if (modificationMessage_) Invoke(modificationMessage_.get());
  });
  QObject::connect(edit_, &QLineEdit::editingFinished, [this] { Commit(); });
  LayOut();
  ApplyNavigation();
}

BTextControl::~BTextControl() {
  QObject::disconnect(edit_, nullptr, nullptr, nullptr);
}

QWidget* BTextControl::FocusWidget() const {
  return edit_;
}

void BTextControl::Commit() {
  if (!changed_) return;
  changed_ = false;
  Invoke();
}

void BTextControl::SetText(const char* text) {
  QString now = QString::fromUtf8(text != nullptr ? text : "");
  if (maxChars_ > 0) now = FirstChars(now, maxChars_);
  text_ = now.toUtf8().toStdString();
  changed_ = false;
  edit_->setText(now);
}

void BTextControl::SetMaxChars(int32 count) {
  maxChars_ = std::max<int32>(0, count);
  if (maxChars_ > 0 && CountChars(edit_->text()) > maxChars_) {
    const bool changed = changed_;
    SetText(text_.c_str());
    changed_ = changed;
  }
}

void BTextControl::SetDivider(float xCoordinate) {
  divider_ = std::max(0.0f, xCoordinate);
  LayOut();
}

void BTextControl::SetAlignment(alignment forLabel, alignment forText) {
  label_->setAlignment(QtAlignment(forLabel) | Qt::AlignVCenter);
  edit_->setAlignment(QtAlignment(forText) | Qt::AlignVCenter);
}

void BTextControl::SetModificationMessage(BMessage* message) {
  modificationMessage_.reset(message);
}

void BTextControl::HideTyping(bool hide) {
  hidden_ = hide;
  edit_->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
  // Input methods must not learn or suggest what is typed.
  edit_->setInputMethodHints(
      hide ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData : Qt::ImhNone);
  edit_->setContextMenuPolicy(hide ? Qt::NoContextMenu : Qt::DefaultContextMenu);
}

void BTextControl::MakeEditable(bool editable) {
  edit_->setReadOnly(!editable);
}

bool BTextControl::IsEditable() const {
  return !edit_->isReadOnly();
}

void BTextControl::SetEnabled(bool enabled) {
  BControl::SetEnabled(enabled);
  edit_->setEnabled(enabled);
  label_->setEnabled(enabled);
}

void BTextControl::MakeFocus(bool focus) {
  BControl::MakeFocus(focus);
  if (focus)
    edit_->setFocus(Qt::OtherFocusReason);
  else if (edit_->hasFocus())
    edit_->clearFocus();
}

void BTextControl::GetPreferredSize(float* width, float* height) {
  if (width != nullptr) *width = Bounds().Width();
  if (height != nullptr) *height = static_cast<float>(edit_->sizeHint().height() - 1);
}

void BTextControl::SetFont(const BFont* font, uint32 mask) {
  BControl::SetFont(font, mask);
  BFont now;
  GetFont(&now);
  label_->setFont(now.ToQFont());
  edit_->setFont(now.ToQFont());
}

void BTextControl::LabelChanged() {
  label_->setText(QString::fromUtf8(Label()));
  LayOut();
}

void BTextControl::FrameChanged(BRect oldFrame, BRect newFrame) {
  BControl::FrameChanged(oldFrame, newFrame);
  LayOut();
}

void BTextControl::LayOut() {
  BRect bounds = Bounds();
  int width = static_cast<int>(std::lround(bounds.Width() + 1));
  int height = static_cast<int>(std::lround(bounds.Height() + 1));
  int divider = std::min(width, static_cast<int>(std::lround(divider_)));
  label_->setGeometry(0, 0, divider, height);
  label_->setVisible(divider > 0);
  edit_->setGeometry(divider, 0, std::max(0, width - divider), height);
}
