#include "lists/AreaChooser.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Message.h"
#include "interface/Button.h"
#include "interface/ListView.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/StringItem.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "storage/Directory.h"
#include "store/AreaOrder.h"
#include "store/CaseFold.h"
#include "store/MailStore.h"
#include "store/StoreListing.h"

namespace {

const char* NameOf(const BListView* list, int32 index) {
  const auto* row = dynamic_cast<const BStringItem*>(list->ItemAt(index));
  return row != nullptr ? row->Text() : nullptr;
}

}  // namespace

AreaChooser::AreaChooser()
    : BWindow(BRect(160, 140, 460, 499), "Open area", B_TITLED_WINDOW, 0),
      link_(this, WindowKind::kChooser) {
  Lock();
  link_.Opened();
  auto* back = new BView(Bounds(), "back", B_FOLLOW_ALL, B_WILL_DRAW);
  back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AddChild(back);
  const BRect bounds = back->Bounds();
  field_ = new BTextControl(BRect(8, 8, bounds.right - 8, 30), "area", "Area", "", nullptr,
                            B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  field_->SetDivider(40);
  field_->SetModificationMessage(new BMessage(MSG_CHOOSER_TYPED));
  back->AddChild(field_);
  float width = 0, height = 0;
  field_->GetPreferredSize(&width, &height);
  field_->ResizeTo(bounds.right - 16, height);

  open_ = new BButton(BRect(0, 0, 80, 24), "open", "Open", new BMessage(MSG_CHOOSER_OPEN),
                      B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  open_->GetPreferredSize(&width, &height);
  open_->ResizeTo(std::max(width, 80.0f), height);
  open_->MoveTo(bounds.right - 8 - open_->Bounds().Width(), bounds.bottom - 8 - height);
  back->AddChild(open_);
  auto* cancel = new BButton(BRect(0, 0, 80, 24), "cancel", "Cancel",
                             new BMessage(B_QUIT_REQUESTED), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  cancel->ResizeTo(std::max(width, 80.0f), height);
  cancel->MoveTo(open_->Frame().left - 8 - cancel->Bounds().Width(), open_->Frame().top);
  back->AddChild(cancel);

  const float top = field_->Frame().bottom + 8;
  list_ =
      new BListView(BRect(8, top, bounds.right - 8 - B_V_SCROLL_BAR_WIDTH, open_->Frame().top - 8),
                    "areas", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
  list_->SetInvocationMessage(new BMessage(MSG_CHOOSER_OPEN));
  back->AddChild(new BScrollView("scroll", list_, B_FOLLOW_ALL, 0, false, true));
  SetDefaultButton(open_);
  ReadAreas();
  field_->MakeFocus(true);
  Unlock();
  Show();
}

AreaChooser::~AreaChooser() {
  std::vector<BListItem*> rows(list_->Items(), list_->Items() + list_->CountItems());
  list_->MakeEmpty();
  for (BListItem* row : rows) delete row;
}

void AreaChooser::ReadAreas() {
  const std::vector<std::string> names = ListedAreas();
  for (const std::string& name : names) {
    list_->AddItem(new BStringItem(name.c_str()));
    // Folded once here, not on every keystroke.
    folded_.push_back(FoldedText(name));
  }
  if (!names.empty()) list_->Select(0);
}

int32 AreaChooser::MatchOf(const char* typed) const {
  const std::string wanted = FoldedText(typed != nullptr ? typed : "");
  if (wanted.empty()) return list_->CountItems() > 0 ? 0 : -1;
  int32 holding = -1;
  for (size_t i = 0; i < folded_.size(); ++i) {
    const size_t at = folded_[i].find(wanted);
    if (at == 0) return static_cast<int32>(i);
    if (at != std::string::npos && holding < 0) holding = static_cast<int32>(i);
  }
  return holding;
}

void AreaChooser::Typed() {
  const int32 match = MatchOf(field_->Text());
  if (match < 0) {
    list_->DeselectAll();
    return;
  }
  list_->Select(match);
  list_->ScrollToSelection();
}

void AreaChooser::OpenSelected() {
  const char* name = NameOf(list_, list_->CurrentSelection(0));
  if (name == nullptr) return;
  BMessage open(MSG_OPEN_AREA);
  open.AddString(SHOWN_AREA, name);
  link_.PassOn(open);
  PostMessage(B_QUIT_REQUESTED);
}

void AreaChooser::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_CHOOSER_TYPED:
      Typed();
      break;
    case MSG_CHOOSER_OPEN:
      OpenSelected();
      break;
    default:
      link_.PassOn(*message);
  }
}

void AreaChooser::Quit() {
  link_.Closed();
  BWindow::Quit();
}
