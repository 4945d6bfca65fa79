#include "interface/AlertDialog.h"

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "interface/Alert.h"

namespace {

QStyle::StandardPixmap IconFor(alert_type type) {
  switch (type) {
    case B_WARNING_ALERT:
      return QStyle::SP_MessageBoxWarning;
    case B_STOP_ALERT:
      return QStyle::SP_MessageBoxCritical;
    case B_IDEA_ALERT:
      return QStyle::SP_MessageBoxQuestion;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

AlertDialog::AlertDialog(BAlert* alert, QWidget* parent) : QDialog(parent), alert_(alert) {
  setWindowTitle(QString::fromUtf8(alert->Title()));
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                 ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout();
  if (alert->Type() != B_EMPTY_ALERT) {
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(IconFor(alert->Type()), nullptr, this).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
  }
  auto* text = new QLabel(QString::fromUtf8(alert->Text()), this);
  text->setObjectName("text");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setMinimumWidth(260);
  body->addWidget(text, 1);
  outer->addLayout(body);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  for (int32 i = 0; i < alert->CountButtons(); ++i) {
    // Labels are plain text: a single '&' would otherwise be taken as a mnemonic marker.
    auto* button = new QPushButton(
        QString::fromUtf8(alert->ButtonLabel(i)).replace(QLatin1Char('&'), QLatin1String("&&")),
        this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, i] { Choose(i); });
    buttons_.push_back(button);
    row->addWidget(button);
  }
  if (alert->width_ == B_WIDTH_FROM_WIDEST) {
    int widest = 0;
    for (QPushButton* button : buttons_) widest = std::max(widest, button->sizeHint().width());
    for (QPushButton* button : buttons_) button->setMinimumWidth(widest);
  }
  if (!buttons_.empty()) {
    buttons_.back()->setDefault(true);
    buttons_.back()->setFocus();
  }
  outer->addLayout(row);
}

void AlertDialog::Choose(int index) {
  if (index < 0 || index >= ButtonCount()) return;
  done(index);
}

void AlertDialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  const QString text = event->text();
  if (text.size() == 1 && text.at(0).unicode() < 0x80 && text.at(0).isPrint()) {
    const char key = static_cast<char>(std::tolower(text.at(0).toLatin1()));
    for (int i = 0; i < ButtonCount(); ++i) {
      const char shortcut = alert_->Shortcut(i);
      if (shortcut != 0 && std::tolower(static_cast<unsigned char>(shortcut)) == key) {
        Choose(i);
        return;
      }
    }
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Choose(ButtonCount() - 1);
      return;
    case Qt::Key_Escape:
      reject();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void AlertDialog::reject() {
  // Only an alert with nothing to decide may be dismissed without choosing a button.
  if (ButtonCount() == 1) Choose(0);
}
