#include "interface/TextView.h"

#include <QFontMetricsF>
#include <QObject>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Message.h"
#include "interface/ScrollBar.h"

namespace {

int Round(float value) {
  return static_cast<int>(std::lround(value));
}

// UTF-16 units that the UTF-8 sequence starting with `lead` becomes in a QString.
int Utf16Units(uint8 lead) {
  return (lead & 0xf8) == 0xf0 ? 2 : 1;
}
bool IsContinuation(uint8 byte) {
  return (byte & 0xc0) == 0x80;
}

// Gives the kit's bar the range, steps, proportion and value of the editor's own bar, which
// shows `page` pixels at a time.
void SyncBar(BScrollBar* bar, const QScrollBar* inner, float page, float line) {
  float range = static_cast<float>(inner->maximum() - inner->minimum());
  bar->SetRange(static_cast<float>(inner->minimum()), static_cast<float>(inner->maximum()));
  bar->SetSteps(line, std::max(line, std::round(page - line)));
  bar->SetProportion(range + page > 0 ? page / (range + page) : 1);
  bar->SetValue(static_cast<float>(inner->value()));
}

}  // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags, new QTextEdit()), textRect_(textRect) {
  edit_ = static_cast<QTextEdit*>(Widget());
  edit_->setAcceptRichText(false);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->document()->setDocumentMargin(std::max(0.0f, textRect.left));
  edit_->setFont(be_plain_font->ToQFont());
  QObject::connect(edit_, &QTextEdit::textChanged, [this] { TextChangedInWidget(); });
  QScrollBar* vertical = edit_->verticalScrollBar();
  QObject::connect(vertical, &QScrollBar::rangeChanged, [this](int, int) { SyncScrollBars(); });
  QObject::connect(vertical, &QScrollBar::valueChanged, [this](int value) {
    if (BScrollBar* bar = BView::ScrollBar(B_VERTICAL)) bar->SetValue(static_cast<float>(value));
  });
  QScrollBar* horizontal = edit_->horizontalScrollBar();
  QObject::connect(horizontal, &QScrollBar::rangeChanged, [this](int, int) { SyncScrollBars(); });
  QObject::connect(horizontal, &QScrollBar::valueChanged, [this](int value) {
    if (BScrollBar* bar = BView::ScrollBar(B_HORIZONTAL)) bar->SetValue(static_cast<float>(value));
  });
  UpdateWrap();
  UpdateInteraction();
}

BTextView::~BTextView() {
  // The editor outlives this part of the object (the view deletes it).
  QObject::disconnect(edit_, nullptr, nullptr, nullptr);
  QObject::disconnect(edit_->verticalScrollBar(), nullptr, nullptr, nullptr);
  QObject::disconnect(edit_->horizontalScrollBar(), nullptr, nullptr, nullptr);
}

void BTextView::TextChangedInWidget() {
  // The raw text keeps no-break spaces (plain-text export would turn them into spaces); only
  // the paragraph and line separators become line feeds.
  QString raw = edit_->document()->toRawText();
  for (QChar& c : raw)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  text_ = raw.toUtf8().toStdString();
}

void BTextView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case B_CUT:
      Cut();
      break;
    case B_COPY:
      Copy();
      break;
    case B_PASTE:
      Paste();
      break;
    case B_SELECT_ALL:
      SelectAll();
      break;
    case B_UNDO:
      if (editable_) edit_->undo();
      break;
    default:
      BView::MessageReceived(message);
  }
}

void BTextView::TargetedByScrollView(BScrollView* scrollView) {
  BView::TargetedByScrollView(scrollView);
  SyncScrollBars();
}

void BTextView::ScrollTo(BPoint where) {
  edit_->verticalScrollBar()->setValue(Round(where.y));
  edit_->horizontalScrollBar()->setValue(Round(where.x));
}

void BTextView::SetFont(const BFont* font, uint32 mask) {
  BView::SetFont(font, mask);
  BFont now;
  GetFont(&now);
  edit_->setFont(now.ToQFont());
  edit_->document()->setDefaultFont(now.ToQFont());
  SyncScrollBars();
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mask, const rgb_color* color) {
  if (font != nullptr) SetFont(font, mask);
  if (color != nullptr) {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, QColor(color->red, color->green, color->blue, color->alpha));
    edit_->setPalette(palette);
  }
}

void BTextView::MakeFocus(bool focus) {
  BView::MakeFocus(focus);
  if (focus)
    edit_->setFocus(Qt::OtherFocusReason);
  else if (edit_->hasFocus())
    edit_->clearFocus();
}

void BTextView::SetText(const char* text) {
  SetText(text, text != nullptr ? static_cast<int32>(std::strlen(text)) : 0);
}

void BTextView::SetText(const char* text, int32 length) {
  if (text == nullptr) length = 0;
  length = std::max<int32>(0, length);
  edit_->setPlainText(QString::fromUtf8(text, length));
  edit_->moveCursor(QTextCursor::Start);
  TextChangedInWidget();
}

char BTextView::ByteAt(int32 offset) const {
  if (offset < 0 || offset >= TextLength()) return '\0';
  return text_[static_cast<size_t>(offset)];
}

void BTextView::GetText(int32 offset, int32 length, char* buffer) const {
  if (buffer == nullptr) return;
  offset = std::clamp<int32>(offset, 0, TextLength());
  length = std::clamp<int32>(length, 0, TextLength() - offset);
  std::memcpy(buffer, text_.data() + offset, static_cast<size_t>(length));
  buffer[length] = '\0';
}

void BTextView::Insert(const char* text) {
  Insert(text, text != nullptr ? static_cast<int32>(std::strlen(text)) : 0);
}

void BTextView::Insert(const char* text, int32 length) {
  if (text == nullptr || length <= 0) return;
  QTextCursor cursor = edit_->textCursor();
  cursor.insertText(QString::fromUtf8(text, length));
  edit_->setTextCursor(cursor);
}

void BTextView::Insert(int32 offset, const char* text, int32 length) {
  if (text == nullptr || length <= 0) return;
  QTextCursor cursor(edit_->document());
  cursor.setPosition(ToQtPosition(offset));
  cursor.insertText(QString::fromUtf8(text, length));
}

void BTextView::Delete() {
  QTextCursor cursor = edit_->textCursor();
  cursor.removeSelectedText();
  edit_->setTextCursor(cursor);
}

void BTextView::Delete(int32 startOffset, int32 endOffset) {
  if (endOffset < startOffset) std::swap(startOffset, endOffset);
  QTextCursor cursor(edit_->document());
  cursor.setPosition(ToQtPosition(startOffset));
  cursor.setPosition(ToQtPosition(endOffset), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

int32 BTextView::CountLines() const {
  return edit_->document()->blockCount();
}

float BTextView::LineHeight() const {
  return static_cast<float>(QFontMetricsF(edit_->document()->defaultFont()).lineSpacing());
}

void BTextView::Select(int32 startOffset, int32 endOffset) {
  if (endOffset < startOffset) std::swap(startOffset, endOffset);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(ToQtPosition(startOffset));
  cursor.setPosition(ToQtPosition(endOffset), QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
}

void BTextView::SelectAll() {
  Select(0, TextLength());
}

void BTextView::GetSelection(int32* startOffset, int32* endOffset) const {
  QTextCursor cursor = edit_->textCursor();
  if (startOffset != nullptr) *startOffset = ToOffset(cursor.selectionStart());
  if (endOffset != nullptr) *endOffset = ToOffset(cursor.selectionEnd());
}

void BTextView::ScrollToSelection() {
  edit_->ensureCursorVisible();
}

void BTextView::ScrollToOffset(int32 offset) {
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(ToQtPosition(offset));
  edit_->setTextCursor(cursor);
  edit_->ensureCursorVisible();
}

void BTextView::MakeEditable(bool editable) {
  editable_ = editable;
  UpdateInteraction();
}

void BTextView::MakeSelectable(bool selectable) {
  selectable_ = selectable;
  UpdateInteraction();
}

void BTextView::UpdateInteraction() {
  edit_->setReadOnly(!editable_);
  Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
  if (editable_)
    flags = Qt::TextEditorInteraction;
  else if (selectable_)
    flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  edit_->setTextInteractionFlags(flags);
}

void BTextView::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  UpdateWrap();
}

void BTextView::SetTextRect(BRect rect) {
  textRect_ = rect;
  edit_->document()->setDocumentMargin(std::max(0.0f, rect.left));
  UpdateWrap();
}

void BTextView::UpdateWrap() {
  if (!wordWrap_) {
    edit_->setLineWrapMode(QTextEdit::NoWrap);
  } else if (textRect_.Width() > 0) {
    edit_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    edit_->setLineWrapColumnOrWidth(Round(textRect_.Width() + 1));
  } else {
    edit_->setLineWrapMode(QTextEdit::WidgetWidth);
  }
  edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  SyncScrollBars();
}

void BTextView::Cut() {
  if (editable_) edit_->cut();
}

void BTextView::Copy() {
  edit_->copy();
}

void BTextView::Paste() {
  if (editable_) edit_->paste();
}

void BTextView::FrameChanged(BRect oldFrame, BRect newFrame) {
  BView::FrameChanged(oldFrame, newFrame);
  SyncScrollBars();
}

void BTextView::SyncScrollBars() {
  // Whole pixels: the editor scrolls by pixels, and the bar's value must match it.
  float line = std::max(1.0f, std::round(LineHeight()));
  if (BScrollBar* bar = BView::ScrollBar(B_VERTICAL)) {
    SyncBar(bar, edit_->verticalScrollBar(), static_cast<float>(edit_->viewport()->height()), line);
  }
  if (BScrollBar* bar = BView::ScrollBar(B_HORIZONTAL)) {
    SyncBar(bar, edit_->horizontalScrollBar(), static_cast<float>(edit_->viewport()->width()),
            line);
  }
}

int BTextView::ToQtPosition(int32 offset) const {
  offset = std::clamp<int32>(offset, 0, TextLength());
  // An offset inside a character means the start of that character.
  while (offset > 0 && offset < TextLength() && IsContinuation(text_[offset])) offset--;
  int units = 0;
  for (int32 i = 0; i < offset; i++) {
    uint8 byte = static_cast<uint8>(text_[i]);
    if (!IsContinuation(byte)) units += Utf16Units(byte);
  }
  return units;
}

int32 BTextView::ToOffset(int position) const {
  int units = 0;
  int32 i = 0;
  while (i < TextLength() && units < position) {
    units += Utf16Units(static_cast<uint8>(text_[i]));
    i++;
    while (i < TextLength() && IsContinuation(static_cast<uint8>(text_[i]))) i++;
  }
  return i;
}
