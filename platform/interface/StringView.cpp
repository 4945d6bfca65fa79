#include "interface/StringView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QString>

namespace {

// A label whose text, when wider than the label, ends in "…" instead of being cut at the edge;
// the whole text is then its tool tip.
class ElidingLabel : public QLabel {
 public:
  void SetWholeText(const QString& text) {
    whole_ = text;
    setText(text);
    UpdateToolTip();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()),
                     fontMetrics().elidedText(whole_, Qt::ElideRight, area.width()));
  }
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    UpdateToolTip();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateToolTip();
  }

 private:
  void UpdateToolTip() {
    const bool cut = fontMetrics().horizontalAdvance(whole_) > contentsRect().width();
    setToolTip(cut ? whole_ : QString());
  }

  QString whole_;
};

}  // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, new ElidingLabel()),
      text_(text != nullptr ? text : "") {
  label_ = static_cast<QLabel*>(Widget());
  label_->setTextFormat(Qt::PlainText);  // texts from messages must never be read as markup
  BFont font;
  GetFont(&font);
  label_->setFont(font.ToQFont());
  static_cast<ElidingLabel*>(label_)->SetWholeText(QString::fromUtf8(text_.c_str()));
  SetAlignment(B_ALIGN_LEFT);
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
  static_cast<ElidingLabel*>(label_)->SetWholeText(QString::fromUtf8(text_.c_str()));
}

void BStringView::SetAlignment(alignment flag) {
  alignment_ = flag;
  Qt::Alignment horizontal = flag == B_ALIGN_RIGHT    ? Qt::AlignRight
                             : flag == B_ALIGN_CENTER ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
  label_->setAlignment(horizontal | Qt::AlignVCenter);
}

void BStringView::GetPreferredSize(float* width, float* height) {
  font_height fh;
  GetFontHeight(&fh);
  if (width != nullptr) *width = StringWidth(text_.c_str());
  if (height != nullptr) *height = fh.ascent + fh.descent + fh.leading;
}
