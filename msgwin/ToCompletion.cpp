#include "msgwin/ToCompletion.h"

#include <algorithm>
#include <ctime>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollView.h"
#include "interface/StringItem.h"
#include "interface/TextControl.h"
#include "interface/Window.h"
#include "msgwin/CompletingField.h"
#include "msgwin/MsgHeaderView.h"
#include "nodelist/AddressBook.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"

namespace {

bool KeyThunk(void* owner, char key) {
  return static_cast<ToCompletion*>(owner)->Key(key);
}

std::string RowText(const Completion& completion) {
  std::string text = completion.name + "   " + completion.address.ToText().c_str();
  if (!completion.detail.empty()) text += "   " + completion.detail;
  return text;
}

}  // namespace

CompletionList::CompletionList(BRect frame)
    : BListView(frame, "completion", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                B_WILL_DRAW) {}

CompletionList::~CompletionList() {
  DeleteRows();
}

void CompletionList::DeleteRows() {
  for (int32 i = CountItems() - 1; i >= 0; --i) delete RemoveItem(i);
}

void CompletionList::MouseDown(BPoint where) {
  const int32 index = IndexOf(where);
  if (index < 0 || Window() == nullptr) return;
  BMessage picked(MSG_TO_PICKED);
  picked.AddInt32("index", index);
  Window()->PostMessage(&picked);
}

ToCompletion::ToCompletion(BWindow* window, MsgHeaderView* header)
    : window_(window), header_(header), list_(new CompletionList(BRect(1, 1, 10, 10))) {
  list_->SetViewColor(255, 255, 240);
  // A plain frame sets the offer off from the fields it covers.
  frame_ = new BScrollView("completion frame", list_, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, 0, false,
                           false, B_PLAIN_BORDER);
  window_->AddChild(frame_);
  frame_->Hide();
  header_->ToNameField()->SetKeyHook(&KeyThunk, this);
}

static std::string MailDirPath() {
  const char* path = MailDir != nullptr && MailDir->InitCheck() == B_OK ? MailDir->Path() : nullptr;
  return path != nullptr ? path : "";
}

AddressLookup ToCompletion::Lookup() const {
  return AddressLookup(MailDirPath());
}

void ToCompletion::SetActive(bool writingNetmail) {
  active_ = writingNetmail;
  if (!active_) {
    Close();
    header_->ShowToDetail(nullptr);
  } else {
    AddressTyped();
  }
}

bool ToCompletion::IsOffering() const {
  return !offered_.empty();
}

void ToCompletion::Close() {
  offered_.clear();
  list_->DeleteRows();
  if (!frame_->IsHidden()) frame_->Hide();
}

void ToCompletion::NameTyped() {
  if (!active_) return;
  const std::string typed = header_->ToName()->Text();
  offered_ = typed.empty() ? std::vector<Completion>() : Lookup().Complete(typed, kMaxOffered);
  // The name as typed already is no offer.
  if (offered_.size() == 1 && offered_[0].name == typed &&
      std::string(offered_[0].address.ToText().c_str()) == header_->ToAddr()->Text())
    offered_.clear();
  if (offered_.empty()) {
    Close();
    return;
  }
  list_->DeleteRows();
  for (const Completion& completion : offered_)
    list_->AddItem(new BStringItem(RowText(completion).c_str()));
  // Below the To row, as wide as its name and address fields together.
  const BRect name = header_->ConvertToParent(header_->ToName()->Frame());
  const BRect address = header_->ConvertToParent(header_->ToAddr()->Frame());
  const float rows = static_cast<float>(offered_.size());
  const float rowHeight = list_->ItemAt(0)->Height();
  // From the name's text box, not its label, to the address field's right edge.
  const float left = name.left + header_->ToName()->Divider();
  frame_->MoveTo(left, name.bottom + 1);
  frame_->ResizeTo(address.right - left, rows * rowHeight + 3);
  list_->ResizeTo(address.right - left - 2, rows * rowHeight + 1);
  if (frame_->IsHidden()) frame_->Show();
}

void ToCompletion::AddressTyped() {
  if (!active_) return;
  FidoAddr address;
  if (!ParseTypedAddress(header_->ToAddr()->Text(), &address)) {
    header_->ShowToDetail("");
    return;
  }
  header_->ShowToDetail(Lookup().Describe(address).c_str());
}

void ToCompletion::Pick(int32 index) {
  if (index < 0 || static_cast<size_t>(index) >= offered_.size()) return;
  const Completion picked = offered_[static_cast<size_t>(index)];
  Close();
  header_->ToName()->SetText(picked.name.c_str());
  header_->ToAddr()->SetText(picked.address.ToText());
  AddressTyped();
  header_->Subject()->MakeFocus(true);
}

bool ToCompletion::Key(char key) {
  if (!IsOffering()) return false;
  const int32 count = list_->CountItems();
  const int32 marked = list_->CurrentSelection();
  switch (key) {
    case B_DOWN_ARROW:
      list_->Select(std::min(count - 1, marked + 1));
      return true;
    case B_UP_ARROW:
      list_->Select(std::max(0, marked - 1));
      return true;
    case B_ENTER:
    case B_TAB:
      if (marked < 0) return false;
      Pick(marked);
      return true;
    case B_ESCAPE:
      Close();
      return true;
    default:
      return false;
  }
}

std::string ToCompletion::AddressBookPath() const {
  return MailDirPath().empty() ? "" : Lookup().AddressBookPath();
}

void ToCompletion::NoteSent(const std::string& bookPath, const FidoMessage& msg) {
  if (msg.to[0] == '\0' || msg.toAddr.IsEmpty() || bookPath.empty()) return;
  NoteNetmailRecipient(bookPath, msg.to, msg.toAddr, static_cast<int64>(std::time(nullptr)));
}
