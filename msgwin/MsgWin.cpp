#include "msgwin/MsgWin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/AppDefs.h"
#include "app/Errors.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/OS.h"
#include "app/Worker.h"
#include "interface/Alert.h"
#include "interface/FilePanel.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/SeparatorItem.h"
#include "interface/TextControl.h"
#include "msgwin/Compose.h"
#include "msgwin/MsgHeaderView.h"
#include "msgwin/MyTextView.h"
#include "msgwin/ReplyFields.h"
#include "msgwin/StoredVersion.h"
#include "msgwin/ToCompletion.h"
#include "packets/ExportMessage.h"
#include "shell/ReaderAlert.h"
#include "shell/SharedMenus.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "store/AreaOrder.h"
#include "store/LocalAttach.h"
#include "store/NewMessage.h"
#include "store/OpenedMessage.h"
#include "store/SendMessage.h"
#include "store/Utf8.h"

namespace {

const char* const kWindowTitle = "Mobek message window";
const char* const kArchiveRef = "MsgWinRef";
const char* const kArchiveRect = "MsgWinRect";
constexpr float kMenuBarHeight = 19;
// The space between the body's frame and its text.
constexpr float kBodyMargin = 4;
// Lines of the body a window keeps at its smallest.
constexpr float kMinBodyLines = 3;

// The worker's answer to "Send message": "status" and the stored message's "MsgID".
constexpr uint32 kMessageSent = 'MSNT';

// What a send takes to its worker: a copy of the record and of what goes with it.
struct SendJob {
  FidoMessage record;
  std::string localAttach;
  std::optional<FidoArea> newArea;
  std::string addressBook;  // where a netmail's addressee is noted once it is stored
};

}  // namespace

MsgWin::MsgWin(BRect* frame, entry_ref* ref, const AreaDefaults& defaults)
    : BWindow(BRect(0, 20, 400, 239), kWindowTitle, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE),
      defaults_(defaults),
      link_(this, WindowKind::kMessage) {
  Lock();
  // First, so the application knows the window before it hears what the window shows.
  link_.Opened();
  msg_.Clear();
  BuildMenus();
  BuildHeader();
  MakeEditable(false);
  if (frame != nullptr) {
    MoveTo(frame->left, frame->top);
    ResizeTo(frame->right - frame->left, frame->bottom - frame->top);
  } else {
    MoveTo(5, 25);
    ResizeTo(600, 300);
    PlaceClearOfOthers();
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
  AddToFileMenu(file);
  bar->AddItem(file);

  BMenu* message = new BMenu("Message");
  message->AddItem(new BMenuItem("Next message", new BMessage(MSG_NEXT), '.'));
  message->AddItem(new BMenuItem("Previous message", new BMessage(MSG_PREVIOUS), ','));
  message->AddItem(
      new BMenuItem("Next new message", new BMessage(MSG_NEXT_NEW), '.', B_CONTROL_KEY));
  message->AddItem(
      new BMenuItem("Previous new message", new BMessage(MSG_PREVIOUS_NEW), ',', B_CONTROL_KEY));
  AddFindingItems(message);
  message->AddItem(new BSeparatorItem());
  message->AddItem(new BMenuItem("Toggle Unanswered", new BMessage(MSG_TOGGLE_UNANSWERED), 'U'));
  message->AddItem(new BMenuItem("Toggle Keep", new BMessage(MSG_TOGGLE_KEEP), 'K'));
  message->AddItem(new BMenuItem("Toggle Export", new BMessage(MSG_TOGGLE_EXPORT)));
  message->AddItem(new BMenuItem("Mark as New", new BMessage(MSG_MARK_NEW)));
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
  AddToWindowMenu(window);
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
  const float width = MsgHeaderView::DesignWidth();
  // The window takes the header's design width first, so every view follows its edges from
  // the place the design gives it.
  ResizeTo(width, 219);
  header_ = new MsgHeaderView(BRect(0, kMenuBarHeight, width, 219));
  BMenuBar* bar = dynamic_cast<BMenuBar*>(FindView("MainMenu"));
  if (bar != nullptr) header_->SetViewColor(bar->ViewColor());
  AddChild(header_);

  // The body and its bar fill the panel below the rows.
  const float y = header_->BodyTop();
  const float barWidth = B_V_SCROLL_BAR_WIDTH;
  const float bodyRight = width - barWidth - 2;
  const float bodyBottom = 219 - kMenuBarHeight - 2;
  body_ = new MyTextView(BRect(1, y, bodyRight, bodyBottom), "Body",
                         BRect(kBodyMargin, kBodyMargin, bodyRight - 1, 0), B_FOLLOW_ALL,
                         B_WILL_DRAW | B_NAVIGABLE);
  BScrollView* scroll =
      new BScrollView(nullptr, body_, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
  header_->AddChild(scroll);
  body_->SetFont(be_fixed_font, B_FONT_ALL);
  // At its smallest the window keeps every label and field of the header, a name in the name
  // fields and a few lines of the body.
  font_height line;
  be_fixed_font->GetHeight(&line);
  const float lineHeight =
      std::max(body_->LineHeight(), std::ceil(line.ascent + line.descent + line.leading));
  SetSizeLimits(MsgHeaderView::SmallestWidth(), 32768,
                kMenuBarHeight + y + kMinBodyLines * lineHeight + 2 * kBodyMargin + 8, 32768);
  cutItem_->SetTarget(body_);
  copyItem_->SetTarget(body_);
  pasteItem_->SetTarget(body_);
  completion_ = std::make_unique<ToCompletion>(this, header_);
}

bool MsgWin::IsEditing() const {
  return editItem_ != nullptr && editItem_->IsMarked() && !sending_;
}

void MsgWin::MakeEditable(bool editable) {
  header_->SetEditable(editable);
  body_->MakeEditable(editable);
  for (BMenuItem* item : {attachItem_, cutItem_, pasteItem_, sendItem_}) item->SetEnabled(editable);
  for (BMenuItem* item : {kludgesItem_, seenByItem_, pathItem_}) item->SetEnabled(!editable);
  editItem_->SetMarked(editable);
  const bool netmail = editable && IsNetmailArea(msg_.area);
  // A netmail begun: the application sees whether the nodelist's files changed meanwhile.
  if (netmail && !completion_->IsActive()) link_.PassOn(BMessage(MSG_CHECK_NODELIST));
  completion_->SetActive(netmail);
}

bool MsgWin::IsSaved() {
  if (IsEditing()) {
    BAlert* alert =
        new BAlert(APP_TITLE, "Message is not send yet.\nDo you want to discard the changes?",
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
  // The message on its way is the user's: the window goes once the store has it.
  if (sending_) {
    quitAfterSend_ = true;
    return false;
  }
  if (!IsSaved()) return false;
  CancelAttach();
  return true;
}

void MsgWin::Quit() {
  link_.Closed();
  BWindow::Quit();
}

void MsgWin::FrameResized(float width, float height) {
  BWindow::FrameResized(width, height);
  BRect frame = body_->Frame();
  body_->SetTextRect(BRect(kBodyMargin, kBodyMargin, frame.Width(), 0));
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

MsgWin* MsgWin::Instantiate(BMessage* from, const AreaDefaults& defaults) {
  MsgWin* first = nullptr;
  for (int32 i = 0;; ++i) {
    BRect frame;
    entry_ref ref;
    if (from->FindRect(kArchiveRect, i, &frame) != B_OK) break;
    if (from->FindRef(kArchiveRef, i, &ref) != B_OK) break;
    MsgWin* window = new MsgWin(&frame, ref.IsValid() ? &ref : nullptr, defaults);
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
  header_->ShowFlags(msg_.flags);
  if (flagsOnly) return;

  header_->ShowHeader(msg_);
  ShowTitle();
  if (char* text = Reformat(nullptr)) {
    body_->SetText(text);
    std::free(text);
  } else {
    body_->SetText(msg_.body != nullptr ? msg_.body : "");
  }
  MakeEditable(false);
  link_.Shows(msg_.area);
}

status_t MsgWin::LoadArea(const char* name, FidoArea* area) const {
  const status_t status = area->Load(name);
  if (status == B_OK) ApplyAreaDefaults(defaults_, area);
  return status;
}

status_t MsgWin::LoadArea(const entry_ref& ref, FidoArea* area) const {
  const status_t status = area->Load(ref);
  if (status == B_OK) ApplyAreaDefaults(defaults_, area);
  return status;
}

void MsgWin::ShowTitle() {
  std::string title = kWindowTitle;
  if (msg_.area[0] != '\0') {
    title = msg_.area;
    if (msg_.msgId[0] != '\0') title = title + ", " + msg_.msgId;
  }
  SetTitle(title.c_str());
}

void MsgWin::DispatchMessage(BMessage* message, BHandler* target) {
  // The Delete key deletes the message shown (with the question), unless it edits text.
  if (message->what == B_KEY_DOWN && !editItem_->IsMarked() &&
      message->GetString("bytes", "") == std::string(1, static_cast<char>(B_DELETE)) &&
      (message->GetInt32("modifiers", 0) & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
    PostMessage(MSG_DELETE);
    return;
  }
  BWindow::DispatchMessage(message, target);
}

bool MsgWin::WaitsForSend(uint32 what) {
  switch (what) {
    case MSG_READ_MESSAGE:
    case B_SIMPLE_DATA:
    case B_REFS_RECEIVED:
    case MSG_SHOW:
    case MSG_WRITE_MESSAGE:
    case MSG_REPLY:
    case MSG_MATRIX_REPLY:
    case MSG_EDIT:
    case MSG_SEND:
    case MSG_TOGGLE_UNANSWERED:
    case MSG_TOGGLE_KEEP:
    case MSG_TOGGLE_EXPORT:
    case MSG_MARK_NEW:
    case MSG_DELETE:
    case MSG_ATTACH:
    case MSG_ATTACH_CHOSEN:
      return true;
    default:
      return false;
  }
}

void MsgWin::MessageReceived(BMessage* message) {
  // What would change the record waits until the store has the message being sent.
  if (sending_ && WaitsForSend(message->what)) {
    deferred_.push_back(*message);
    return;
  }
  switch (message->what) {
    case MSG_READ_MESSAGE:
      ReadMessage(message);
      break;
    case B_SIMPLE_DATA:
    case B_REFS_RECEIVED: {
      entry_ref ref;
      if (message->FindRef("refs", &ref) == B_OK && BEntry(&ref, true).IsDirectory()) {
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
    case MSG_TO_NAME_TYPED:
      completion_->NameTyped();
      break;
    case MSG_TO_ADDR_TYPED:
      completion_->AddressTyped();
      break;
    case MSG_TO_PICKED:
      completion_->Pick(message->GetInt32("index", -1));
      break;
    case MSG_NEXT:
    case MSG_PREVIOUS:
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW:
      // For the list window of this message's area, which the application knows.
      link_.Route(*message, msg_.area);
      break;
    case MSG_FIND:
    case MSG_NEXT_AREA_NEW:
      link_.Ask(*message, msg_.area);
      break;
    case MSG_MESSAGE_CHANGED:
      MessageChanged(message);
      break;
    case MSG_MESSAGE_DELETED:
      MessageDeleted(message);
      break;
    case kMessageSent:
      SendDone(message);
      break;
    case MSG_AREA_DEFAULTS:
      defaults_ = ReadAreaDefaults(*message);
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
    case MSG_MARK_NEW:
      MarkAsNew();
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
      link_.PassOn(*message);
      break;
  }
}

void MsgWin::ReadMessage(BMessage* message) {
  if (!IsSaved()) return;
  entry_ref ref;
  if (message->FindRef("refs", &ref) != B_OK) return;
  FidoMessage loaded;
  if (loaded.Load(ref) != B_OK) {
    ShowReaderAlert("Error loading message.\n(no Fido message?)", B_WARNING_ALERT);
    return;
  }
  msg_ = std::move(loaded);
  attachPath_.clear();
  ReadLocalAttach(ref, &attachPath_);
  if (msg_.flags & MSGF_NEW) {
    // The area's settings name the user; they are read only for a message not yet opened.
    FidoArea area;
    if (LoadArea(msg_.area, &area) != B_OK) area.Clear();
    if (MarkOpened(&msg_, area.yourName)) msg_.UpdateFlags();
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

void MsgWin::MessageChanged(BMessage* message) {
  const char* area = nullptr;
  const char* msgId = nullptr;
  entry_ref ref;
  if (message->FindString("Area", &area) != B_OK || message->FindString("MsgID", &msgId) != B_OK ||
      message->FindRef("refs", &ref) != B_OK) {
    return;
  }
  if (std::strcmp(area, msg_.area) != 0 || std::strcmp(msgId, msg_.msgId) != 0) return;
  // The user's typing is never thrown away: the stored version waits until the user sends or
  // discards.
  if (editItem_->IsMarked()) return;
  FidoMessage stored;
  if (stored.Load(ref) != B_OK) return;
  // What this window wrote itself it shows already (and the user's selection stays).
  if (SameAsStored(msg_, stored)) return;
  msg_ = std::move(stored);
  MsgToWin(false);
}

void MsgWin::MessageDeleted(BMessage* message) {
  const char* area = nullptr;
  const char* msgId = nullptr;
  if (message->FindString("Area", &area) != B_OK || message->FindString("MsgID", &msgId) != B_OK) {
    return;
  }
  if (std::strcmp(area, msg_.area) != 0 || std::strcmp(msgId, msg_.msgId) != 0) return;
  if (editItem_->IsMarked()) {
    // The text stays as a message not yet saved: sending saves it anew.
    msg_.msgId[0] = '\0';
    ShowTitle();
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
    ShowReaderAlert("No area. Try dropping one on me.");
    return;
  }
  attachPath_.clear();
  netmailArea_.reset();
  ComposeNewMessage(&msg_, area, real_time_clock());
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
    msg_.UpdateFlags();
  }
  netmailArea_.reset();
  attachPath_.clear();
  if (matrix) {
    CopyTextField(msg_.area, sizeof msg_.area, netmailName.c_str(), FidoMessage::kAreaChars);
  }
  FidoArea area = answered;
  if (LoadArea(msg_.area, &area) != B_OK && matrix) {
    // The netmail area is made when the reply is sent, so its export has the point's own node
    // as destination.
    FidoArea stored;
    stored.Load(answered.name);
    netmailArea_ = std::make_unique<FidoArea>(NetmailAreaFor(stored, netmailName));
  }
  ComposeReply(&msg_, area, real_time_clock());
  MsgToWin(false);
  MakeEditable(true);
}

void MsgWin::EditAgain() {
  if (!IsEditing() && (msg_.flags & MSGF_EXPORT)) MakeEditable(true);
}

status_t MsgWin::WinToMsg() {
  header_->TakeFields(&msg_);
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

void MsgWin::Send() {
  BTextControl* to = header_->ToName();
  if (to->TextLength() == 0) to->SetText("All");
  auto job = std::make_shared<SendJob>();
  if (msg_.flags & MSGF_ATTACH) {
    if (attachPath_.empty() || !BEntry(attachPath_.c_str(), true).IsFile()) {
      const std::string text = "The attached file is gone.\n(" +
                               (attachPath_.empty() ? header_->Subject()->Text() : attachPath_) +
                               ")\nThe message is not sent.";
      ShowReaderAlert(text.c_str());
      return;
    }
    job->localAttach = attachPath_;
  }
  if (netmailArea_ != nullptr) job->newArea = *netmailArea_;
  if (IsNetmailArea(msg_.area)) job->addressBook = completion_->AddressBookPath();
  if (WinToMsg() != B_OK) {
    ShowReaderAlert("Error saving msg");
    return;
  }
  job->record = msg_;
  // Saving waits for the disk (the file, its directory and a new area are synced, and so is
  // the address book), which the windows sharing this thread must not: a worker stores the
  // message and posts the outcome.
  auto store = [job](const Worker&, BMessage* result) {
    SendExtras extras;
    extras.localAttach = job->localAttach;
    if (job->newArea) extras.newArea = &*job->newArea;
    const status_t status = SendMessage(&job->record, extras);
    if (status == B_OK) ToCompletion::NoteSent(job->addressBook, job->record);
    result->AddInt32("status", status);
    result->AddString("MsgID", job->record.msgId);
  };
  if (Worker::Start("Mobek send", store, BMessage(kMessageSent), BMessenger(this)) != B_OK) {
    ShowReaderAlert("Error saving msg");
    return;
  }
  SetSending(true);
}

void MsgWin::SendDone(BMessage* result) {
  SetSending(false);
  if (result->GetInt32("status", B_ERROR) != B_OK) {
    // The window edits on, with the user's text as it was.
    ShowReaderAlert("Error saving msg");
  } else {
    netmailArea_.reset();
    // The stored message as it is on disk now, with its new message id in the title.
    CopyTextField(msg_.msgId, sizeof msg_.msgId, result->GetString("MsgID", ""),
                  FidoMessage::kMsgIdChars);
    if (BEntry* entry = msg_.GetEntry()) {
      entry_ref ref;
      if (entry->GetRef(&ref) == B_OK) msg_.Load(ref);
      delete entry;
    }
    MsgToWin(false);
  }
  RunDeferred();
}

void MsgWin::SetSending(bool sending) {
  sending_ = sending;
  const bool editable = editItem_->IsMarked() && !sending;
  header_->SetEditable(editable);
  body_->MakeEditable(editable);
  for (BMenuItem* item : {attachItem_, cutItem_, pasteItem_, sendItem_}) item->SetEnabled(editable);
}

void MsgWin::RunDeferred() {
  while (!sending_ && !deferred_.empty()) {
    BMessage next = deferred_.front();
    deferred_.erase(deferred_.begin());
    MessageReceived(&next);
  }
  if (!sending_ && quitAfterSend_) {
    quitAfterSend_ = false;
    PostMessage(B_QUIT_REQUESTED);
  }
}

void MsgWin::ToggleFlag(uint16 flag) {
  if (!msg_.IsValid()) return;
  msg_.flags ^= flag;
  msg_.UpdateFlags();
  MsgToWin(true);
}

void MsgWin::MarkAsNew() {
  // Only a stored message can be new again; a message being written is no one's new mail.
  BEntry* entry = msg_.GetEntry();
  if (entry == nullptr || editItem_->IsMarked()) {
    delete entry;
    return;
  }
  delete entry;
  msg_.flags |= MSGF_NEW;
  if (msg_.UpdateFlags() != B_OK) msg_.flags &= static_cast<uint16>(~MSGF_NEW);
  MsgToWin(true);
}

void MsgWin::DeleteMessage() {
  BAlert* alert =
      new BAlert(APP_TITLE, "Deleted messages can not be recovered.\nDelete the current message?",
                 "Delete", "Keep", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
  alert->SetShortcut(0, 'd');
  if (alert->Go() != 0) return;
  const std::string area = msg_.area;
  const std::string msgId = msg_.msgId;
  const status_t status = msg_.Delete();
  // A message that has no file (not sent yet) just shows again; one whose file stays is
  // still there, and the user learns why.
  if (status != B_OK && status != B_FILE_NOT_FOUND && status != B_ENTRY_NOT_FOUND) {
    const std::string text = "The message could not be deleted.\n(" + area + ", " + msgId + ": " +
                             strerror_status(status) + ")";
    ShowReaderAlert(text.c_str(), B_WARNING_ALERT);
    return;
  }
  MsgToWin(false);
}

void MsgWin::StartAttach() {
  // The folder of the file attached before, else the user's home folder (the panel's own
  // start): a typed subject is no path, and the working directory means nothing to the user.
  std::string start;
  if (!attachPath_.empty()) {
    BPath parent;
    if (BPath(attachPath_.c_str()).GetParent(&parent) == B_OK) start = parent.Path();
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
      // Taken into the record only: Send stores the attach and the flag with the message, so
      // an export never sees a stored message with half of it.
      attachPath_ = path.Path();
      // The subject names the file, as mailers expect; where it lies stays in the store.
      header_->Subject()->SetText(path.Leaf());
      msg_.flags |= MSGF_ATTACH;
      MsgToWin(true);
    }
  }
  CancelAttach();
}
