#include "msgwin/MsgWin.h"

#include <sys/stat.h>

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <memory>
#include <string>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/MobekAppl.h"
#include "app/OS.h"
#include "interface/Alert.h"
#include "interface/FilePanel.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/SeparatorItem.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "lists/MsgListWin.h"
#include "msgwin/MyTextView.h"
#include "msgwin/ReplyFields.h"
#include "packets/LocalAttach.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "store/AreaDefaults.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Utf8.h"

namespace {

const char* const kWindowTitle = "Mobek message window";
const char* const kAlertTitle = "Mobek";
const char* const kNoFlags = "ENU";
const char* const kArchiveRef = "MsgWinRef";
const char* const kArchiveRect = "MsgWinRect";
const char* const kTimeFormat = "%a %d %b %y  %H:%M:%S";

// The header's design is 400 pixels wide; these are its columns.
constexpr float kDesignWidth = 400;
constexpr float kSpacing = 5;
constexpr float kNameLeft = 5, kNameRight = 95, kNameLabel = 50;
constexpr float kAddrLeft = 100, kAddrRight = 220, kAddrLabel = 30;
constexpr float kTimeLeft = 225, kTimeRight = 395, kTimeLabel = 45;
constexpr float kSubjectRight = 345;
constexpr float kFlagsLeft = 350, kFlagsRight = 395;
constexpr float kMenuBarHeight = 19;

// How much wider than its design the header must be drawn so that in the font at hand no
// label, address or time is cut: every column grows in proportion.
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

void FormatTime(time_t when, BTextControl* field) {
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return;
  char text[32];
  if (std::strftime(text, sizeof text, kTimeFormat, &local) == 0) return;
  field->SetText(text);
}

void Inform(const char* text) {
  (new BAlert(kAlertTitle, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))->Go();
}

bool IsDirectoryRef(const entry_ref& ref) {
  struct stat st;
  return ::stat(ref.Path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The code point at `p` (advancing it); U+FFFD for a byte that starts no character.
char32_t NextCodePoint(const char*& p) {
  const auto byte = static_cast<unsigned char>(*p++);
  int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  if (byte >= 0x80 && more == 0) return 0xFFFD;
  char32_t code = more == 0 ? byte : byte & (0x3F >> more);
  for (; more > 0; --more) {
    const auto next = static_cast<unsigned char>(*p);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (next & 0x3F);
    ++p;
  }
  return code;
}

// Names compared without letter case, for every script the C library's UTF-8 tables know
// (Cyrillic and Greek included), whatever the user's locale.
bool SameNameIgnoringCase(const char* a, const char* b) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  while (*a != '\0' && *b != '\0') {
    const char32_t ca = NextCodePoint(a), cb = NextCodePoint(b);
    if (ca == cb) continue;
    if (utf8 == static_cast<locale_t>(0)) return false;
    if (towlower_l(static_cast<wint_t>(ca), utf8) != towlower_l(static_cast<wint_t>(cb), utf8)) {
      return false;
    }
  }
  return *a == *b;
}

}  // namespace

MsgWin::MsgWin(BRect* frame, entry_ref* ref)
    : BWindow(BRect(0, 20, 400, 239), kWindowTitle, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE) {
  Lock();
  msg_.Clear();
  BuildMenus();
  BuildHeader();
  // Written and Changed are never edited.
  written_->SetEnabled(false);
  changed_->SetEnabled(false);
  MakeEditable(false);
  if (frame != nullptr) {
    MoveTo(frame->left, frame->top);
    ResizeTo(frame->right - frame->left, frame->bottom - frame->top);
  } else {
    MoveTo(5, 25);
    ResizeTo(600, 300);
  }
  if (ref != nullptr && msg_.Load(*ref) == B_OK) {
    MsgToWin(false);
  } else {
    msg_.Clear();
  }
  Unlock();
  Show();
}

MsgWin::~MsgWin() {
  delete attachPanel_;
}

void MsgWin::BuildMenus() {
  BMenuBar* bar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu",
                               B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
  BMenu* file = new BMenu("File");
  file->AddItem(new BMenuItem("Reply to message", new BMessage(MSG_REPLY), 'R'));
  file->AddItem(new BMenuItem("Matrix Reply", new BMessage(MSG_MATRIX_REPLY), 'M'));
  sendItem_ = new BMenuItem("Send message", new BMessage(MSG_SEND), 'S');
  file->AddItem(sendItem_);
  BMenuItem* saveAs = new BMenuItem("Save as…", new BMessage(MSG_SAVE_AS), 'A');
  file->AddItem(saveAs);
  saveAs->SetEnabled(false);
  MobekAppl::AddToFileMenu(file);
  bar->AddItem(file);

  BMenu* message = new BMenu("Message");
  message->AddItem(new BMenuItem("Next message", new BMessage(MSG_NEXT), '.'));
  message->AddItem(new BMenuItem("Previous message", new BMessage(MSG_PREVIOUS), ','));
  message->AddItem(
      new BMenuItem("Next new message", new BMessage(MSG_NEXT_NEW), '.', B_CONTROL_KEY));
  message->AddItem(
      new BMenuItem("Previous new message", new BMessage(MSG_PREVIOUS_NEW), ',', B_CONTROL_KEY));
  message->AddItem(new BSeparatorItem());
  message->AddItem(new BMenuItem("Toggle Unanswered", new BMessage(MSG_TOGGLE_UNANSWERED), 'U'));
  message->AddItem(new BMenuItem("Toggle Keep", new BMessage(MSG_TOGGLE_KEEP), 'K'));
  message->AddItem(new BMenuItem("Toggle Export", new BMessage(MSG_TOGGLE_EXPORT)));
  attachItem_ = new BMenuItem("File attach", new BMessage(MSG_ATTACH), 'F');
  message->AddItem(attachItem_);
  message->AddItem(new BMenuItem("Delete message", new BMessage(MSG_DELETE), 'X', B_CONTROL_KEY));
  message->AddItem(new BSeparatorItem());
  editItem_ = new BMenuItem("Edit enabled", new BMessage(MSG_EDIT));
  message->AddItem(editItem_);
  cutItem_ = new BMenuItem("Cut", new BMessage(B_CUT), 'X');
  message->AddItem(cutItem_);
  copyItem_ = new BMenuItem("Copy", new BMessage(B_COPY), 'C');
  message->AddItem(copyItem_);
  pasteItem_ = new BMenuItem("Paste", new BMessage(B_PASTE), 'V');
  message->AddItem(pasteItem_);
  bar->AddItem(message);

  BMenu* window = new BMenu("Window");
  MobekAppl::AddToWindowMenu(window);
  window->AddItem(new BSeparatorItem());
  stylesItem_ = new BMenuItem("Show Text-styles", new BMessage(MSG_SHOW));
  window->AddItem(stylesItem_);
  stylesItem_->SetEnabled(false);
  kludgesItem_ = new BMenuItem("Show Kludges", new BMessage(MSG_SHOW));
  window->AddItem(kludgesItem_);
  seenByItem_ = new BMenuItem("Show SEEN-BY", new BMessage(MSG_SHOW));
  window->AddItem(seenByItem_);
  pathItem_ = new BMenuItem("Show PATH", new BMessage(MSG_SHOW));
  window->AddItem(pathItem_);
  bar->AddItem(window);
  AddChild(bar);
}

void MsgWin::BuildHeader() {
  const float scale = HeaderScale();
  const float width = std::round(kDesignWidth * scale);
  // The window takes the header's design width first, so every view follows its edges from
  // the place the design gives it.
  ResizeTo(width, 219);
  header_ = new BView(BRect(0, kMenuBarHeight, width, 219), "header", B_FOLLOW_ALL, B_WILL_DRAW);
  BMenuBar* bar = dynamic_cast<BMenuBar*>(FindView("MainMenu"));
  if (bar != nullptr) header_->SetViewColor(bar->ViewColor());
  AddChild(header_);

  auto x = [scale](float design) { return std::round(design * scale); };
  float y = kSpacing;
  float h = 0;
  auto field = [&](float left, float right, float label, const char* text, uint32 follow,
                   bool navigable) {
    BTextControl* control =
        new BTextControl(BRect(x(left), y, x(right), y + 1), nullptr, text, nullptr, nullptr,
                         follow, B_WILL_DRAW | (navigable ? static_cast<uint32>(B_NAVIGABLE) : 0u));
    if (h == 0) {
      float preferredWidth;
      control->GetPreferredSize(&preferredWidth, &h);
    }
    control->ResizeTo(x(right) - x(left), h - 1);
    control->SetDivider(x(label));
    header_->AddChild(control);
    return control;
  };
  fromName_ = field(kNameLeft, kNameRight, kNameLabel, "From", B_FOLLOW_LEFT_RIGHT, true);
  fromAddr_ = field(kAddrLeft, kAddrRight, kAddrLabel, "Fido", B_FOLLOW_RIGHT, true);
  written_ = field(kTimeLeft, kTimeRight, kTimeLabel, "Written", B_FOLLOW_RIGHT, true);
  y += h + kSpacing;
  toName_ = field(kNameLeft, kNameRight, kNameLabel, "To", B_FOLLOW_LEFT_RIGHT, true);
  toAddr_ = field(kAddrLeft, kAddrRight, kAddrLabel, "Fido", B_FOLLOW_RIGHT, true);
  changed_ = field(kTimeLeft, kTimeRight, kTimeLabel, "Changed", B_FOLLOW_RIGHT, true);
  y += h + kSpacing;
  subject_ = field(kNameLeft, kSubjectRight, kNameLabel, "Subject",
                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, false);
  flags_ = new BStringView(BRect(x(kFlagsLeft), y, x(kFlagsRight), y + h - 1), nullptr, kNoFlags,
                           B_FOLLOW_RIGHT);
  flags_->SetAlignment(B_ALIGN_RIGHT);
  header_->AddChild(flags_);
  y += h + kSpacing;

  // The body and its bar fill the panel below the rows.
  const float barWidth = B_V_SCROLL_BAR_WIDTH;
  const float bodyRight = width - barWidth - 2;
  const float bodyBottom = 219 - kMenuBarHeight - 2;
  body_ = new MyTextView(BRect(1, y, bodyRight, bodyBottom), "Body", BRect(0, 0, bodyRight - 1, 0),
                         B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
  BScrollView* scroll =
      new BScrollView(nullptr, body_, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
  header_->AddChild(scroll);
  body_->SetFont(be_fixed_font, B_FONT_ALL);
  cutItem_->SetTarget(body_);
  copyItem_->SetTarget(body_);
  pasteItem_->SetTarget(body_);
}

bool MsgWin::IsEditing() const {
  return editItem_ != nullptr && editItem_->IsMarked();
}

void MsgWin::MakeEditable(bool editable) {
  for (BTextControl* control : {fromName_, fromAddr_, toName_, toAddr_, subject_}) {
    control->SetEnabled(editable);
  }
  body_->MakeEditable(editable);
  for (BMenuItem* item : {attachItem_, cutItem_, pasteItem_, sendItem_}) item->SetEnabled(editable);
  for (BMenuItem* item : {kludgesItem_, seenByItem_, pathItem_}) item->SetEnabled(!editable);
  editItem_->SetMarked(editable);
}

bool MsgWin::IsSaved() {
  if (IsEditing()) {
    BAlert* alert =
        new BAlert(kAlertTitle, "Message is not send yet.\nDo you want to discard the changes?",
                   "Discard", "Keep", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    if (alert->Go() != 0) return false;
  }
  CancelAttach();
  return true;
}

void MsgWin::CancelAttach() {
  delete attachPanel_;
  attachPanel_ = nullptr;
}

bool MsgWin::QuitRequested() {
  if (!IsSaved()) return false;
  CancelAttach();
  MobekAppl::ForgetWindow(this);
  MobekAppl::EndIfLastWindow(this);
  return true;
}

void MsgWin::FrameResized(float width, float height) {
  BWindow::FrameResized(width, height);
  BRect frame = body_->Frame();
  body_->SetTextRect(BRect(0, 0, frame.Width(), 0));
}

status_t MsgWin::Archive(BMessage* into, bool deep) const {
  entry_ref ref;
  if (BEntry* entry = msg_.GetEntry()) {
    entry->GetRef(&ref);
    delete entry;
  }
  into->AddRef(kArchiveRef, &ref);
  into->AddRect(kArchiveRect, Frame());
  return B_OK;
}

MsgWin* MsgWin::Instantiate(BMessage* from) {
  MsgWin* first = nullptr;
  for (int32 i = 0;; ++i) {
    BRect frame;
    entry_ref ref;
    if (from->FindRect(kArchiveRect, i, &frame) != B_OK) break;
    if (from->FindRef(kArchiveRef, i, &ref) != B_OK) break;
    MsgWin* window = new MsgWin(&frame, ref.IsValid() ? &ref : nullptr);
    if (first == nullptr) first = window;
  }
  return first;
}

void MsgWin::ClearArchive(BMessage* from) {
  from->RemoveName(kArchiveRect);
  from->RemoveName(kArchiveRef);
}

DisplaySwitches MsgWin::Switches() const {
  DisplaySwitches switches;
  switches.kludges = kludgesItem_->IsMarked();
  switches.seenBy = seenByItem_->IsMarked();
  switches.path = pathItem_->IsMarked();
  return switches;
}

char* MsgWin::Reformat(const char* prefix) const {
  return ::Reformat(msg_.body, Switches(), prefix);
}

void MsgWin::MsgToWin(bool flagsOnly) {
  lastDisplay_ = system_time();
  std::string letters;
  if (msg_.flags & MSGF_UNANSWERED) letters += 'U';
  if (msg_.flags & MSGF_EXPORT) letters += 'E';
  if (msg_.flags & MSGF_KEEP) letters += 'K';
  if (msg_.flags & MSGF_ATTACH) letters += 'F';
  flags_->SetText(letters.c_str());
  if (flagsOnly) return;

  FormatTime(msg_.written, written_);
  if (msg_.changed == 0) {
    changed_->SetText("");
  } else {
    FormatTime(msg_.changed, changed_);
  }
  fromName_->SetText(msg_.from);
  fromAddr_->SetText(msg_.fromAddr.ToText().c_str());
  toName_->SetText(msg_.to);
  toAddr_->SetText(msg_.toAddr.ToText().c_str());
  subject_->SetText(msg_.subject);
  char title[sizeof msg_.area + sizeof msg_.msgId + 4];
  std::snprintf(title, sizeof title, "%s, %s", msg_.area, msg_.msgId);
  SetTitle(title);
  if (char* text = Reformat(nullptr)) {
    body_->SetText(text);
    std::free(text);
  } else {
    body_->SetText(msg_.body != nullptr ? msg_.body : "");
  }
  MakeEditable(false);
}

status_t MsgWin::LoadArea(const char* name, FidoArea* area) const {
  const status_t status = area->Load(name);
  if (status == B_OK) ApplyAreaDefaults(MobekAppl::CurrentAreaDefaults(), area);
  return status;
}

status_t MsgWin::LoadArea(const entry_ref& ref, FidoArea* area) const {
  const status_t status = area->Load(ref);
  if (status == B_OK) ApplyAreaDefaults(MobekAppl::CurrentAreaDefaults(), area);
  return status;
}

status_t MsgWin::WriteFlags(const FidoMessage& record) {
  const status_t status = record.UpdateFlags();
  if (status == B_OK) ownNotices_.Expect(record.area, record.msgId);
  return status;
}

void MsgWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_READ_MESSAGE:
      ReadMessage(message);
      break;
    case B_SIMPLE_DATA:
    case B_REFS_RECEIVED: {
      entry_ref ref;
      if (message->FindRef("refs", &ref) == B_OK && IsDirectoryRef(ref)) {
        BMessage write(*message);
        write.what = MSG_WRITE_MESSAGE;
        PostMessage(&write);
      } else {
        ReadMessage(message);
      }
      break;
    }
    case MSG_SHOW:
      ToggleSwitch(message);
      break;
    case MSG_NEXT:
    case MSG_PREVIOUS:
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW:
      PassToList(message);
      break;
    case MSG_CHANGED:
      MessageChanged(message);
      break;
    case MSG_DELETED:
      MessageDeleted(message);
      break;
    case MSG_WRITE_MESSAGE:
      NewMessage(message);
      break;
    case MSG_REPLY:
      Reply(false);
      break;
    case MSG_MATRIX_REPLY:
      Reply(true);
      break;
    case MSG_EDIT:
      EditAgain();
      break;
    case MSG_SEND:
      Send();
      break;
    case MSG_TOGGLE_UNANSWERED:
      ToggleFlag(MSGF_UNANSWERED);
      break;
    case MSG_TOGGLE_KEEP:
      ToggleFlag(MSGF_KEEP);
      break;
    case MSG_TOGGLE_EXPORT:
      ToggleFlag(MSGF_EXPORT);
      break;
    case MSG_DELETE:
      DeleteMessage();
      break;
    case MSG_ATTACH:
      StartAttach();
      break;
    case MSG_ATTACH_CHOSEN:
      AttachRefReceived(message);
      break;
    case B_CANCEL: {
      int32 oldWhat = 0;
      if (message->FindInt32("old_what", &oldWhat) == B_OK &&
          static_cast<uint32>(oldWhat) == MSG_ATTACH_CHOSEN) {
        CancelAttach();
      }
      break;
    }
    default:
      if (be_app != nullptr) be_app->PostMessage(message);
      break;
  }
}

void MsgWin::ReadMessage(BMessage* message) {
  if (!IsSaved()) return;
  entry_ref ref;
  if (message->FindRef("refs", &ref) != B_OK) return;
  FidoMessage loaded;
  if (loaded.Load(ref) != B_OK) {
    (new BAlert(kAlertTitle, "Error loading message.\n(no Fido message?)", "OK", nullptr, nullptr,
                B_WIDTH_AS_USUAL, B_WARNING_ALERT))
        ->Go();
    return;
  }
  msg_ = std::move(loaded);
  attachPath_.clear();
  ReadLocalAttach(ref, &attachPath_);
  if (msg_.flags & MSGF_NEW) {
    FidoArea area;
    if (LoadArea(msg_.area, &area) == B_OK && area.yourName[0] != '\0' &&
        SameNameIgnoringCase(msg_.to, area.yourName)) {
      msg_.flags |= MSGF_UNANSWERED;
    }
    msg_.flags &= static_cast<uint16>(~MSGF_NEW);
    WriteFlags(msg_);
  }
  MsgToWin(false);
}

void MsgWin::ToggleSwitch(BMessage* message) {
  BMenuItem* item = nullptr;
  if (message->FindPointer("source", reinterpret_cast<void**>(&item)) != B_OK || item == nullptr) {
    return;
  }
  if (item != kludgesItem_ && item != seenByItem_ && item != pathItem_) return;
  item->SetMarked(!item->IsMarked());
  MsgToWin(false);
}

void MsgWin::PassToList(BMessage* message) {
  if (be_app == nullptr) return;
  for (int32 i = 0;; ++i) {
    BLooper* looper = be_app->WindowAt(i);
    if (looper == nullptr) break;
    MsgListWin* list = dynamic_cast<MsgListWin*>(looper);
    if (list != nullptr && std::strcmp(list->Title(), msg_.area) == 0) {
      list->PostMessage(message);
      return;
    }
  }
}

void MsgWin::MessageChanged(BMessage* message) {
  const char* area = nullptr;
  const char* msgId = nullptr;
  entry_ref ref;
  if (message->FindString("Area", &area) != B_OK || message->FindString("MsgID", &msgId) != B_OK ||
      message->FindRef("refs", &ref) != B_OK) {
    return;
  }
  // What this window wrote itself it shows already.
  if (ownNotices_.Take(area, msgId)) return;
  if (std::strcmp(area, msg_.area) != 0 || std::strcmp(msgId, msg_.msgId) != 0) return;
  // The user's typing is never thrown away: the stored version waits until the user sends or
  // discards.
  if (IsEditing()) return;
  msg_.Load(ref);
  MsgToWin(false);
}

void MsgWin::MessageDeleted(BMessage* message) {
  const char* area = nullptr;
  const char* msgId = nullptr;
  if (message->FindString("Area", &area) != B_OK || message->FindString("MsgID", &msgId) != B_OK) {
    return;
  }
  if (std::strcmp(area, msg_.area) != 0 || std::strcmp(msgId, msg_.msgId) != 0) return;
  if (IsEditing()) {
    // The text stays as a message not yet saved: sending saves it anew.
    msg_.msgId[0] = '\0';
    char title[sizeof msg_.area + 4];
    std::snprintf(title, sizeof title, "%s, ", msg_.area);
    SetTitle(title);
    return;
  }
  msg_.Clear();
  MsgToWin(false);
}

// Writing, replying, sending and attaching.

void MsgWin::NewMessage(BMessage* message) {
  if (!IsSaved()) return;
  FidoArea area;
  entry_ref ref;
  if (message->FindRef("refs", &ref) == B_OK) {
    LoadArea(ref, &area);
  } else {
    LoadArea(msg_.area, &area);
  }
  if (area.name[0] == '\0') {
    Inform("No area. Try dropping one on me.");
    return;
  }
  msg_.Clear();
  attachPath_.clear();
  netmailArea_.reset();
  CopyTextField(msg_.area, sizeof msg_.area, area.name, FidoMessage::kAreaChars);
  CopyTextField(msg_.from, sizeof msg_.from, area.yourName, FidoMessage::kNameChars);
  msg_.fromAddr = area.yourAddr;
  msg_.toAddr = area.yourAddr;
  msg_.toAddr.point = 0;
  CopyTextField(msg_.to, sizeof msg_.to, area.mailingList, FidoMessage::kNameChars);
  msg_.flags = MSGF_EXPORT;
  msg_.written = real_time_clock();
  MsgToWin(false);
  MakeEditable(true);
  Activate(true);
}

void MsgWin::Reply(bool matrix) {
  FidoArea answered;
  std::string netmailName;
  if (matrix) {
    LoadArea(msg_.area, &answered);
    netmailName = NetmailAreaName(answered.yourAddr);
  }
  if (!IsSaved()) return;
  if (msg_.flags & MSGF_UNANSWERED) {
    msg_.flags &= static_cast<uint16>(~MSGF_UNANSWERED);
    WriteFlags(msg_);
  }
  const std::string prefix = QuotePrefix(msg_.from);
  netmailArea_.reset();
  if (matrix) {
    CopyTextField(msg_.area, sizeof msg_.area, netmailName.c_str(), FidoMessage::kAreaChars);
  }
  FidoArea area = answered;
  if (LoadArea(msg_.area, &area) != B_OK && matrix) {
    // The netmail area is made when the reply is saved; it takes the settings of the area
    // answered, so its export has the point's own node as destination.
    FidoArea raw;
    raw.Load(answered.name);
    auto created = std::make_unique<FidoArea>(raw);
    CopyTextField(created->name, sizeof created->name, netmailName.c_str(), FidoArea::kNameChars);
    created->mailingList[0] = '\0';
    netmailArea_ = std::move(created);
  }
  char oldFrom[sizeof msg_.from];
  std::memcpy(oldFrom, msg_.from, sizeof oldFrom);
  const FidoAddr oldFromAddr = msg_.fromAddr;
  CopyTextField(msg_.to, sizeof msg_.to, oldFrom, FidoMessage::kNameChars);
  CopyTextField(msg_.from, sizeof msg_.from, area.yourName, FidoMessage::kNameChars);
  msg_.toAddr = oldFromAddr;
  msg_.fromAddr = area.yourAddr;
  CopyTextField(msg_.reply, sizeof msg_.reply, msg_.msgId, FidoMessage::kReplyChars);
  const std::string subject = ReplySubject(msg_.subject);
  CopyTextField(msg_.subject, sizeof msg_.subject, subject.c_str(), FidoMessage::kSubjectChars);
  msg_.msgId[0] = '\0';
  msg_.flags = MSGF_EXPORT;
  msg_.written = real_time_clock();
  msg_.changed = 0;
  // msg_.charSet stays: the reply leaves in the set the message answered arrived in.
  attachPath_.clear();
  if (char* quoted = Reformat(prefix.c_str())) {
    msg_.SetBody(quoted, std::strlen(quoted));
    std::free(quoted);
  }
  MsgToWin(false);
  MakeEditable(true);
}

void MsgWin::EditAgain() {
  if (!IsEditing() && (msg_.flags & MSGF_EXPORT)) MakeEditable(true);
}

status_t MsgWin::WinToMsg() {
  CopyTextField(msg_.from, sizeof msg_.from, fromName_->Text(), FidoMessage::kNameChars);
  CopyTextField(msg_.to, sizeof msg_.to, toName_->Text(), FidoMessage::kNameChars);
  CopyTextField(msg_.subject, sizeof msg_.subject, subject_->Text(), FidoMessage::kSubjectChars);
  msg_.fromAddr = fromAddr_->Text();
  msg_.toAddr = toAddr_->Text();
  if (msg_.SetBody(body_->Text(), static_cast<size_t>(body_->TextLength())) != B_OK) {
    msg_.body = nullptr;
    return B_NO_MEMORY;
  }
  if (char* text = Reformat(nullptr)) {
    msg_.SetBody(text, std::strlen(text));
    std::free(text);
  }
  return B_OK;
}

status_t MsgWin::SyncStoredFile() const {
  BEntry* entry = msg_.GetEntry();
  if (entry == nullptr) return B_ENTRY_NOT_FOUND;
  BFile file(entry, B_READ_ONLY);
  status_t status = file.InitCheck();
  if (status == B_OK) status = file.Sync();
  BDirectory parent;
  if (status == B_OK) status = entry->GetParent(&parent);
  // The directory holds the new name; without it a crash could lose the file.
  if (status == B_OK) status = parent.Sync();
  delete entry;
  return status;
}

void MsgWin::Send() {
  if (toName_->TextLength() == 0) toName_->SetText("All");
  if (msg_.flags & MSGF_ATTACH) {
    if (attachPath_.empty() || !IsRegularFile(attachPath_)) {
      const std::string text = "The attached file is gone.\n(" +
                               (attachPath_.empty() ? subject_->Text() : attachPath_) +
                               ")\nThe message is not sent.";
      Inform(text.c_str());
      return;
    }
  }
  status_t status = WinToMsg();
  const bool createsArea = netmailArea_ != nullptr && [this] {
    FidoArea existing;
    return existing.Load(msg_.area) != B_OK;
  }();
  // What the exporter needs beside the message (its area's settings, the local attach) is
  // written before the message is flagged for export, so an export running meanwhile never takes
  // it out half described; the message's own character set is one of its stored fields.
  const uint16 flags = msg_.flags;
  const bool completeLater = createsArea || (flags & MSGF_ATTACH);
  if (completeLater) msg_.flags &= static_cast<uint16>(~MSGF_EXPORT);
  if (status == B_OK) {
    status = msg_.Update();
    if (status == B_OK) ownNotices_.Expect(msg_.area, msg_.msgId);
  }
  msg_.flags = flags;
  if (status == B_OK && createsArea) status = netmailArea_->Save();
  if (status == B_OK && (flags & MSGF_ATTACH)) {
    BEntry* entry = msg_.GetEntry();
    BNode node(entry);
    status = node.InitCheck();
    if (status == B_OK) status = WriteLocalAttach(&node, attachPath_.c_str());
    delete entry;
  }
  if (status == B_OK && completeLater && (flags & MSGF_EXPORT)) status = WriteFlags(msg_);
  if (status == B_OK) status = SyncStoredFile();
  // A new area directory is named in the mail directory, which must reach the disk too.
  if (status == B_OK && createsArea && MailDir != nullptr) status = MailDir->Sync();
  if (status != B_OK) {
    Inform("Error saving msg");
    return;
  }
  netmailArea_.reset();
  // The stored message as it is on disk now, with its new message id in the title.
  if (BEntry* entry = msg_.GetEntry()) {
    entry_ref ref;
    if (entry->GetRef(&ref) == B_OK) msg_.Load(ref);
    delete entry;
  }
  MsgToWin(false);
}

void MsgWin::ToggleFlag(uint16 flag) {
  if (!msg_.IsValid()) return;
  msg_.flags ^= flag;
  WriteFlags(msg_);
  MsgToWin(true);
}

void MsgWin::DeleteMessage() {
  BAlert* alert =
      new BAlert(kAlertTitle, "Deleted messages can not be recovered.\nDelete the current message?",
                 "Delete", "Keep", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
  alert->SetShortcut(0, 'd');
  if (alert->Go() != 0) return;
  msg_.Delete();
  MsgToWin(false);
}

void MsgWin::StartAttach() {
  std::string start;
  const std::string subject = subject_->Text();
  if (!subject.empty()) {
    BPath path(subject.c_str());
    BPath parent;
    if (path.InitCheck() == B_OK && path.GetParent(&parent) == B_OK) start = parent.Path();
  }
  if (attachPanel_ != nullptr) return;
  BMessenger self(this);
  entry_ref startRef;
  const entry_ref* startDir = nullptr;
  BEntry startEntry(start.c_str());
  if (!start.empty() && startEntry.InitCheck() == B_OK && startEntry.GetRef(&startRef) == B_OK) {
    startDir = &startRef;
  }
  BMessage chosen(MSG_ATTACH_CHOSEN);
  attachPanel_ = new BFilePanel(B_OPEN_PANEL, &self, startDir, B_FILE_NODE, false, &chosen, nullptr,
                                false, true);
  attachPanel_->SetButtonLabel(B_DEFAULT_BUTTON, "Attach");
  attachPanel_->Show();
  if (BWindow* window = attachPanel_->Window()) window->SetTitle("Select file to attach");
}

void MsgWin::AttachRefReceived(BMessage* message) {
  entry_ref ref;
  if (message->FindRef("refs", &ref) == B_OK) {
    BEntry entry(&ref, true);
    BPath path;
    if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path() != nullptr &&
        IsAttachablePath(path.Path())) {
      attachPath_ = path.Path();
      subject_->SetText(attachPath_.c_str());
      msg_.flags |= MSGF_ATTACH;
      if (BEntry* stored = msg_.GetEntry()) {
        BNode node(stored);
        WriteLocalAttach(&node, attachPath_.c_str());
        delete stored;
        WriteFlags(msg_);
      }
      MsgToWin(true);
    }
  }
  CancelAttach();
}
