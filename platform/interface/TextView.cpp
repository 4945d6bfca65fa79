#include "interface/TextView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QObject>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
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

void BTextView::SetText(const char* text, int32 length, const text_run_array* runs) {
  SetText(text, length);
  if (runs != nullptr) SetRunArray(0, TextLength(), runs);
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
  int32 start = 0, end = 0;
  GetSelection(&start, &end);
  if (end > start) DeleteText(start, end);
  InsertText(text, length, start, nullptr);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(ToQtPosition(start + length));
  edit_->setTextCursor(cursor);
}

void BTextView::Insert(int32 offset, const char* text, int32 length) {
  if (text == nullptr || length <= 0) return;
  InsertText(text, length, std::clamp<int32>(offset, 0, TextLength()), nullptr);
}

void BTextView::Delete() {
  int32 start = 0, end = 0;
  GetSelection(&start, &end);
  if (end > start) DeleteText(start, end);
}

void BTextView::Delete(int32 startOffset, int32 endOffset) {
  if (endOffset < startOffset) std::swap(startOffset, endOffset);
  startOffset = std::clamp<int32>(startOffset, 0, TextLength());
  endOffset = std::clamp<int32>(endOffset, 0, TextLength());
  if (endOffset > startOffset) DeleteText(startOffset, endOffset);
}

void BTextView::InsertText(const char* text, int32 length, int32 offset,
                           const text_run_array* runs) {
  if (text == nullptr || length <= 0) return;
  QTextCursor cursor(edit_->document());
  cursor.setPosition(ToQtPosition(offset));
  cursor.insertText(QString::fromUtf8(text, length));
  if (runs != nullptr) SetRunArray(offset, offset + length, runs);
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset) {
  QTextCursor cursor(edit_->document());
  cursor.setPosition(ToQtPosition(fromOffset));
  cursor.setPosition(ToQtPosition(toOffset), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

int32 BTextView::CountLines() const {
  return edit_->document()->blockCount();
}

float BTextView::LineHeight() const {
  return static_cast<float>(QFontMetricsF(edit_->document()->defaultFont()).lineSpacing());
}

int32 BTextView::LineAt(int32 offset) const {
  const int position = ToQtPosition(offset);
  return edit_->document()->findBlock(position).blockNumber();
}

int32 BTextView::LineAt(BPoint point) const {
  return LineAt(OffsetAt(point));
}

int32 BTextView::OffsetAt(int32 line) const {
  if (line <= 0) return 0;
  const QTextBlock block = edit_->document()->findBlockByNumber(line);
  if (!block.isValid()) return TextLength();
  return ToOffset(block.position());
}

int32 BTextView::OffsetAt(BPoint point) const {
  const int position =
      edit_->document()->documentLayout()->hitTest(QPointF(point.x, point.y), Qt::FuzzyHit);
  return position < 0 ? TextLength() : ToOffset(position);
}

BPoint BTextView::PointAt(int32 offset, float* height) const {
  QTextCursor cursor(edit_->document());
  cursor.setPosition(ToQtPosition(offset));
  const QTextBlock block = cursor.block();
  const QRectF blockRect = edit_->document()->documentLayout()->blockBoundingRect(block);
  float x = static_cast<float>(blockRect.left());
  float y = static_cast<float>(blockRect.top());
  float lineHeight = LineHeight();
  if (const QTextLayout* layout = block.layout()) {
    const int inBlock = cursor.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (line.isValid()) {
      x += static_cast<float>(line.cursorToX(inBlock));
      y += static_cast<float>(line.y());
      lineHeight = static_cast<float>(line.height());
    }
  }
  if (height != nullptr) *height = lineHeight;
  return BPoint(x, y);
}

void BTextView::GoToLine(int32 line) {
  ScrollToOffset(OffsetAt(std::max<int32>(0, line)));
}

int32 BTextView::CurrentLine() const {
  return edit_->textCursor().blockNumber();
}

text_run_array BTextView::RunArray(int32 start, int32 end) const {
  text_run_array result;
  if (end < start) std::swap(start, end);
  start = std::clamp<int32>(start, 0, TextLength());
  end = std::clamp<int32>(end, 0, TextLength());
  const int first = ToQtPosition(start);
  const int last = std::max(ToQtPosition(end), first + 1);
  const int lastCursor = std::max(0, edit_->document()->characterCount() - 1);
  QTextCursor cursor(edit_->document());
  for (int position = first; position < last; ++position) {
    // A cursor's format is that of the character before it.
    cursor.setPosition(std::min(position + 1, lastCursor));
    const QTextCharFormat format = cursor.charFormat();
    text_run run;
    run.offset = ToOffset(position) - start;
    const QFont font = format.font();
    const bool bold = font.bold(), italic = font.italic();
    const char* style = bold && italic ? "Bold Italic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : nullptr;
    run.font.SetFamilyAndStyle(font.family().toUtf8().constData(), style);
    if (font.pixelSize() > 0) run.font.SetSize(static_cast<float>(font.pixelSize()));
    const QColor color = format.foreground().style() != Qt::NoBrush
                             ? format.foreground().color()
                             : edit_->palette().color(QPalette::Text);
    run.color = make_color(static_cast<uint8>(color.red()), static_cast<uint8>(color.green()),
                           static_cast<uint8>(color.blue()), static_cast<uint8>(color.alpha()));
    if (result.runs.empty() || run.font != result.runs.back().font ||
        run.color != result.runs.back().color) {
      result.runs.push_back(run);
    }
  }
  return result;
}

void BTextView::SetRunArray(int32 start, int32 end, const text_run_array* runs) {
  if (runs == nullptr || runs->runs.empty()) return;
  if (end < start) std::swap(start, end);
  start = std::clamp<int32>(start, 0, TextLength());
  end = std::clamp<int32>(end, 0, TextLength());
  for (size_t i = 0; i < runs->runs.size(); ++i) {
    const text_run& run = runs->runs[i];
    const int32 from = std::clamp<int32>(start + run.offset, start, end);
    const int32 to = i + 1 < runs->runs.size()
                         ? std::clamp<int32>(start + runs->runs[i + 1].offset, from, end)
                         : end;
    if (to <= from) continue;
    QTextCursor cursor(edit_->document());
    cursor.setPosition(ToQtPosition(from));
    cursor.setPosition(ToQtPosition(to), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFont(run.font.ToQFont());
    format.setForeground(QColor(run.color.red, run.color.green, run.color.blue, run.color.alpha));
    cursor.setCharFormat(format);
  }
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
  if (!editable_) return;
  int32 start = 0, end = 0;
  GetSelection(&start, &end);
  if (end <= start) return;
  Copy();
  DeleteText(start, end);
}

void BTextView::Copy() {
  edit_->copy();
}

void BTextView::Paste() {
  if (!editable_) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  const std::string text = clipboard->text().toStdString();
  Insert(text.data(), static_cast<int32>(text.size()));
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
