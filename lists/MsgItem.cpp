#include "lists/MsgItem.h"

#include <algorithm>
#include <cstring>

#include "lists/CmpItems.h"
#include "lists/MsgList.h"
#include "store/FidoMessage.h"

namespace {

// The flag text's letters, position by position, and the bits they show.
struct FlagLetter {
  char letter;
  uint16 bit;
};
constexpr FlagLetter kFlagLetters[5] = {
    {'N', MSGF_NEW},  {'E', MSGF_EXPORT}, {'U', MSGF_UNANSWERED},
    {'K', MSGF_KEEP}, {'F', MSGF_ATTACH},
};

}  // namespace

MsgItem::MsgItem(const FidoMessage& header) : BListItem(0, true), written_(header.written) {
  const bool wholeIsName = std::strcmp(header.wholeMsgId, header.msgId) == 0;
  const char* const fields[] = {header.subject, header.from,  header.to,
                                header.msgId,   header.reply, wholeIsName ? "" : header.wholeMsgId};
  constexpr int kFields = sizeof fields / sizeof fields[0];
  size_t lengths[kFields];
  size_t total = 0;
  for (int i = 0; i < kFields; i++) total += (lengths[i] = std::strlen(fields[i])) + 1;
  text_ = std::make_unique<char[]>(total);
  uint16 offsets[kFields];
  size_t at = 0;
  for (int i = 0; i < kFields; i++) {
    offsets[i] = static_cast<uint16>(at);
    std::memcpy(text_.get() + at, fields[i], lengths[i] + 1);
    at += lengths[i] + 1;
  }
  fromAt_ = offsets[1];
  toAt_ = offsets[2];
  msgIdAt_ = offsets[3];
  replyAt_ = offsets[4];
  wholeAt_ = offsets[5];
  SetFlags(header.flags);
}

void MsgItem::TakeHeader(MsgItem& fresher) {
  text_.swap(fresher.text_);
  std::swap(fromAt_, fresher.fromAt_);
  std::swap(toAt_, fresher.toAt_);
  std::swap(msgIdAt_, fresher.msgIdAt_);
  std::swap(replyAt_, fresher.replyAt_);
  std::swap(wholeAt_, fresher.wholeAt_);
  std::swap(written_, fresher.written_);
  std::swap(toUser_, fresher.toUser_);
  const uint16 flags = flags_;
  SetFlags(fresher.flags_);
  fresher.SetFlags(flags);
}

void MsgItem::SetFlags(uint16 flags) {
  flags_ = flags;
  for (int i = 0; i < 5; i++)
    flagText_[i] = (flags & kFlagLetters[i].bit) != 0 ? kFlagLetters[i].letter : '_';
  flagText_[5] = '\0';
}

void MsgItem::Update(BView* view, const BFont* font) {
  auto* list = dynamic_cast<MsgList*>(view);
  if (list != nullptr && list->RowHeight() > 0) {
    SetHeight(list->RowHeight());
    SetWidth(view->Bounds().Width());
    return;
  }
  BListItem::Update(view, font);
}

void MsgItem::DrawItem(BView* view, BRect frame, bool /*complete*/) {
  auto* list = static_cast<MsgList*>(view);
  const float baseline = frame.top + list->Ascent();
  const rgb_color high = view->HighColor();
  if (IsSelected()) {
    view->SetHighColor(100, 0, 0, 255);
    view->FillRect(frame);
    view->SetHighColor(view->LowColor());
    view->SetLowColor(high);
  }
  char written[32];
  FormatWritten(written_, written, sizeof written);
  const char* const texts[kListColumns] = {Subject(), From(), To(), written, flagText_};
  for (int i = 0; i < kListColumns; i++) {
    BRect column = list->ColumnRect(i);
    column.OffsetBy(frame.left, frame.top);
    column.left += 5;
    column.right -= 5;
    // A reply starts further in by its depth, though never past half its column.
    if (i == static_cast<int>(ListColumn::kSubject) && depth_ > 0)
      column.left += std::min(list->IndentStep() * depth_, column.Width() / 2);
    view->ConstrainClippingRegion(&column);
    const bool bold = i == static_cast<int>(ListColumn::kTo) && toUser_;
    if (bold) view->SetFont(list->BoldFont());
    view->DrawString(texts[i], BPoint(column.left, baseline));
    if (bold) view->SetFont(list->RowFont());
  }
  view->ConstrainClippingRegion(nullptr);
  if (IsSelected()) {
    view->SetLowColor(view->HighColor());
    view->SetHighColor(high);
  }
}

void FormatWritten(time_t written, char* text, size_t size) {
  struct tm local;
  if (size == 0) return;
  text[0] = '\0';
  if (localtime_r(&written, &local) == nullptr) return;
  if (std::strftime(text, size, "%d %b %y  %H:%M", &local) == 0) text[0] = '\0';
}
