#include "msgwin/MsgHeaderView.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "app/Message.h"
#include "interface/Font.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "msgwin/CompletingField.h"
#include "msgwin/ToCompletion.h"
#include "store/FidoMessage.h"
#include "store/Utf8.h"

namespace {

const char* const kNoFlags = "ENU";
const char* const kTimeFormat = "%a %d %b %y  %H:%M:%S";

// The design's columns.
constexpr float kDesignWidth = 400;
constexpr float kSpacing = 5;
constexpr float kNameLeft = 5, kNameRight = 95, kNameLabel = 50;
constexpr float kAddrLeft = 100, kAddrRight = 220, kAddrLabel = 30;
constexpr float kTimeLeft = 225, kTimeRight = 395, kTimeLabel = 45;
constexpr float kSubjectRight = 345;
constexpr float kFlagsLeft = 350, kFlagsRight = 395;

// The factor by which every column grows, so that in the font at hand no label, address or time
// is cut.
float HeaderScale() {
  const BFont* font = be_plain_font;
  const float pad = 8;
  float scale = 1;
  auto need = [&](const char* text, float width) {
    scale = std::max(scale, (font->StringWidth(text) + pad) / width);
  };
  for (const char* label : {"From", "To", "Subject"}) need(label, kNameLabel);
  need("Fido", kAddrLabel);
  for (const char* label : {"Written", "Changed"}) need(label, kTimeLabel);
  need("Wed 30 Sep 26  23:59:59", kTimeRight - kTimeLeft - kTimeLabel);
  need("2:5020/1234.56", kAddrRight - kAddrLeft - kAddrLabel);
  need("UEKF", kFlagsRight - kFlagsLeft);
  return scale;
}

// A time that cannot be converted leaves the field as it was; time 0 empties it.
void ShowTime(time_t when, BTextControl* field) {
  if (when == 0) {
    field->SetText("");
    return;
  }
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return;
  char text[32];
  if (std::strftime(text, sizeof text, kTimeFormat, &local) == 0) return;
  field->SetText(text);
}

}  // namespace

MsgHeaderView::MsgHeaderView(BRect frame) : BView(frame, "header", B_FOLLOW_ALL, B_WILL_DRAW) {}

float MsgHeaderView::DesignWidth() {
  return std::round(kDesignWidth * HeaderScale());
}

float MsgHeaderView::SmallestWidth() {
  const float scale = HeaderScale();
  const float nameText = (kNameRight - kNameLeft - kNameLabel) * scale;
  const float wanted = be_plain_font->StringWidth("Александр Петров") + 8;
  return DesignWidth() + std::max(0.0f, std::round(wanted - nameText));
}

void MsgHeaderView::AttachedToWindow() {
  BView::AttachedToWindow();
  if (fromName_ == nullptr) BuildRows();
}

void MsgHeaderView::BuildRows() {
  const float scale = HeaderScale();
  auto x = [scale](float design) { return std::round(design * scale); };
  float y = kSpacing;
  float h = 0;
  auto field = [&](float left, float right, float label, const char* text, uint32 follow,
                   bool navigable, BTextControl* made = nullptr) {
    const BRect frame(x(left), y, x(right), y + 1);
    const uint32 flags = B_WILL_DRAW | (navigable ? static_cast<uint32>(B_NAVIGABLE) : 0u);
    BTextControl* control =
        made != nullptr ? made
                        : new BTextControl(frame, nullptr, text, nullptr, nullptr, follow, flags);
    // Every row is as tall as the first field would be.
    if (h == 0) {
      float preferredWidth;
      control->GetPreferredSize(&preferredWidth, &h);
    }
    control->ResizeTo(x(right) - x(left), h - 1);
    control->SetDivider(x(label));
    AddChild(control);
    return control;
  };
  fromName_ = field(kNameLeft, kNameRight, kNameLabel, "From", B_FOLLOW_LEFT_RIGHT, true);
  fromAddr_ = field(kAddrLeft, kAddrRight, kAddrLabel, "Fido", B_FOLLOW_RIGHT, true);
  written_ = field(kTimeLeft, kTimeRight, kTimeLabel, "Written", B_FOLLOW_RIGHT, true);
  y += h + kSpacing;
  toName_ = new CompletingField(BRect(x(kNameLeft), y, x(kNameRight), y + 1), nullptr, "To",
                                nullptr, nullptr, B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
  field(kNameLeft, kNameRight, kNameLabel, "To", B_FOLLOW_LEFT_RIGHT, true, toName_);
  toAddr_ = field(kAddrLeft, kAddrRight, kAddrLabel, "Fido", B_FOLLOW_RIGHT, true);
  changed_ = field(kTimeLeft, kTimeRight, kTimeLabel, "Changed", B_FOLLOW_RIGHT, true);
  // Typing in the To fields tells the window, which offers names and looks addresses up.
  toName_->SetModificationMessage(new BMessage(MSG_TO_NAME_TYPED));
  toAddr_->SetModificationMessage(new BMessage(MSG_TO_ADDR_TYPED));
  y += h + kSpacing;
  subject_ = field(kNameLeft, kSubjectRight, kNameLabel, "Subject",
                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, false);
  flags_ = new BStringView(BRect(x(kFlagsLeft), y, x(kFlagsRight), y + h - 1), nullptr, kNoFlags,
                           B_FOLLOW_RIGHT);
  flags_->SetAlignment(B_ALIGN_RIGHT);
  AddChild(flags_);
  bodyTop_ = y + h + kSpacing;
  // The nodelist's word on the To address, where a message being written has no Changed time;
  // made after the flags, which stay the header's first line of text.
  toDetail_ = new BStringView(changed_->Frame(), "todetail", "", B_FOLLOW_RIGHT);
  AddChild(toDetail_);
  toDetail_->Hide();
  // Written and Changed are never edited; read-only fields show their text as plainly as any.
  written_->MakeEditable(false);
  changed_->MakeEditable(false);
}

void MsgHeaderView::ShowHeader(const FidoMessage& msg) {
  // Time 0 is no time: a window without a message shows empty dates.
  ShowTime(msg.written, written_);
  ShowTime(msg.changed, changed_);
  fromName_->SetText(msg.from);
  fromAddr_->SetText(msg.fromAddr.ToText().c_str());
  toName_->SetText(msg.to);
  toAddr_->SetText(msg.toAddr.ToText().c_str());
  subject_->SetText(msg.subject);
}

BTextControl* MsgHeaderView::ToName() const {
  return toName_;
}

void MsgHeaderView::ShowToDetail(const char* text) {
  if (text == nullptr) {
    if (!toDetail_->IsHidden()) toDetail_->Hide();
    if (changed_->IsHidden()) changed_->Show();
    return;
  }
  toDetail_->SetText(text);
  if (!changed_->IsHidden()) changed_->Hide();
  if (toDetail_->IsHidden()) toDetail_->Show();
}

const char* MsgHeaderView::ToDetail() const {
  return toDetail_->IsHidden() ? "" : toDetail_->Text();
}

void MsgHeaderView::ShowFlags(uint16 flags) {
  std::string letters;
  if (flags & MSGF_UNANSWERED) letters += 'U';
  if (flags & MSGF_EXPORT) letters += 'E';
  if (flags & MSGF_KEEP) letters += 'K';
  if (flags & MSGF_ATTACH) letters += 'F';
  flags_->SetText(letters.c_str());
}

void MsgHeaderView::SetEditable(bool editable) {
  for (BTextControl* control : {fromName_, fromAddr_, ToName(), toAddr_, subject_}) {
    control->MakeEditable(editable);
  }
}

void MsgHeaderView::TakeFields(FidoMessage* msg) const {
  CopyTextField(msg->from, sizeof msg->from, fromName_->Text(), FidoMessage::kNameChars);
  CopyTextField(msg->to, sizeof msg->to, toName_->Text(), FidoMessage::kNameChars);
  CopyTextField(msg->subject, sizeof msg->subject, subject_->Text(), FidoMessage::kSubjectChars);
  msg->fromAddr = fromAddr_->Text();
  msg->toAddr = toAddr_->Text();
}
