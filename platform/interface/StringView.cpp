#include "interface/StringView.h"

#include <QLabel>
#include <QString>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, new QLabel()), text_(text != nullptr ? text : "") {
  label_ = static_cast<QLabel*>(Widget());
  label_->setTextFormat(Qt::PlainText);  // texts from messages must never be read as markup
  BFont font;
  GetFont(&font);
  label_->setFont(font.ToQFont());
  label_->setText(QString::fromUtf8(text_.c_str()));
  SetAlignment(B_ALIGN_LEFT);
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
  label_->setText(QString::fromUtf8(text_.c_str()));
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
