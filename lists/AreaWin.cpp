#include "lists/AreaWin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ScrollBar.h"
#include "interface/StringItem.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "lists/AreaItem.h"
#include "lists/AreaList.h"
#include "packets/CharSet.h"
#include "shell/ReaderAlert.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/AddressText.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"
#include "store/SafeName.h"
#include "store/Utf8.h"

const char* const AreaWin::kCharSetNames[15] = {
    "",        "LATIN-1", "ASCII",  "IBMPC",    "MAC",   "VT100",  "LATIN-2",  "LATIN-3",
    "LATIN-4", "LATIN-5", "ARABIC", "CYRILLIC", "GREEK", "HEBREW", "KATAKANA",
};

namespace {

constexpr float kSpacing = 5;
constexpr float kFieldLeft = 5;
constexpr float kFieldRight = 300;
constexpr size_t kYourNameChars = 60;
constexpr size_t kMailingListChars = 60;
constexpr size_t kCharSetChars = 78;

const char* const kLabels[] = {
    "Export to Fido",       "Your name",       "Your Fido", "UUCP Gateway's Fido",
    "Mailing list address", "Default Char.Set"};

// A name the store finds the area directory by: the list shows no directory that loading by
// its name would miss or mistake for another.
bool IsStoreAreaName(const char* name) {
  std::string fileName;
  return StoreFileName(name, FidoArea::kNameChars, &fileName) == B_OK && fileName == name;
}

}  // namespace

AreaWin::AreaWin()
    : BWindow(BRect(100, 100, 500, 419), "Mobek areas", B_TITLED_WINDOW, 0),
      link_(this, WindowKind::kArea) {
  area.Clear();
  Lock();
  link_.Opened();

  BMenuBar* menuBar = AddSharedMenuBar(this);

  container = new BView(BRect(0, 19, 400, 319), "container", B_FOLLOW_ALL, B_WILL_DRAW);
  container->SetViewColor(menuBar->ViewColor());
  AddChild(container);

  // One label column for every row, wide enough for the widest label.
  float divider = 0;
  for (const char* label : kLabels) {
    divider = std::max(divider, std::ceil(be_plain_font->StringWidth(label)) + kSpacing);
  }
  auto newField = [&](const char* label) {
    BTextControl* field =
        new BTextControl(BRect(kFieldLeft, 0, kFieldRight, 1), label, label, "", nullptr,
                         B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
    field->SetDivider(divider);
    return field;
  };
  exportField = newField(kLabels[0]);
  float width = 0;
  float h = 0;
  exportField->GetPreferredSize(&width, &h);

  // The list takes what the six rows below it leave of the container's 300 pixels.
  const float listBottom = 300 - 7 * kSpacing - 6 * h;
  areaList = new AreaList(BRect(0, 0, 400 - B_V_SCROLL_BAR_WIDTH, listBottom));
  areaList->SetInvocationMessage(new BMessage(MSG_AREAS_INVOKED));
  container->AddChild(areaList);

  yourNameField = newField(kLabels[1]);
  yourFidoField = newField(kLabels[2]);
  gatewayField = newField(kLabels[3]);
  mailingListField = newField(kLabels[4]);
  BTextControl* fields[] = {exportField, yourNameField, yourFidoField, gatewayField,
                            mailingListField};
  float y = listBottom + kSpacing;
  float gatewayTop = y;
  for (BTextControl* field : fields) {
    if (field == gatewayField) gatewayTop = y;
    field->MoveTo(kFieldLeft, y);
    field->ResizeTo(kFieldRight - kFieldLeft, h);
    container->AddChild(field);
    y += h + kSpacing;
  }

  charSetMenu = new BPopUpMenu("", true, true);
  for (const char* name : kCharSetNames) charSetMenu->AddItem(new BMenuItem(name, nullptr));
  // The installed tables the fixed names leave out (UTF-8 among them), so every set that can
  // convert is one the user can choose.
  for (const std::string& name : CharSet::InstalledNames()) {
    if (charSetMenu->FindItem(name.c_str()) == nullptr) {
      charSetMenu->AddItem(new BMenuItem(name.c_str(), nullptr));
    }
  }
  charSetField =
      new BMenuField(BRect(kFieldLeft, y, kFieldRight, y + h), "charset", kLabels[5], charSetMenu,
                     B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
  charSetField->SetDivider(divider);
  container->AddChild(charSetField);

  allTheSame = new BButton(BRect(310, gatewayTop, 380, gatewayTop + 1), "allthesame",
                           "All the same", new BMessage(MSG_SAVE_ALL_THE_SAME),
                           B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
  float buttonHeight = 0;
  allTheSame->GetPreferredSize(&width, &buttonHeight);
  // As wide as its label needs, within the container's right edge.
  allTheSame->ResizeTo(std::min(std::max(70.0f, width), 400 - 310 - kSpacing), buttonHeight);
  allTheSame->SetEnabled(false);
  container->AddChild(allTheSame);

  // Smaller than this, the list would have no room above the fields.
  SetSizeLimits(390, 32768, 19 + 300 - listBottom + 3 * h, 32768);

  PlaceClearOfOthers();
  MailCatalog::Listen(BMessenger(nullptr, this));
  ReadAreas();
  Unlock();
  Show();
}

AreaWin::~AreaWin() = default;

void AreaWin::ReadAreas() {
  areaList->DeleteRows();
  areaList->SetShownIndex(-1);
  if (MailDir == nullptr || MailDir->InitCheck() != B_OK) return;
  // A copy with a read position of its own, so other users of MailDir are not disturbed.
  BDirectory areas(*MailDir);
  if (areas.InitCheck() != B_OK) return;
  areas.Rewind();
  entry_ref entry;
  while (areas.GetNextRef(&entry) == B_OK) {
    struct stat st;
    if (areas.GetStatFor(entry.name.c_str(), &st) != B_OK || !S_ISDIR(st.st_mode)) continue;
    if (!IsStoreAreaName(entry.name.c_str())) continue;
    areaList->AddArea(entry.name.c_str());
  }
  ReadCounts();
}

void AreaWin::ReadCounts() {
  std::vector<AreaCount> counts;
  // Without a catalog yet, the rows wait for the notices of the one being made.
  if (MailCatalog::ReadAreaCounts(&counts) != B_OK) return;
  for (const AreaCount& count : counts) {
    if (AreaItem* row = areaList->RowOf(count.name)) {
      row->SetCounts(count.messages, count.fresh, count.counted);
    }
  }
  areaList->Invalidate();
}

void AreaWin::ShowCounts(const BMessage* counts) {
  const char* name = nullptr;
  for (int32 i = 0; counts->FindString("Area", i, &name) == B_OK; i++) {
    AreaItem* row = areaList->RowOf(name);
    if (row == nullptr) {
      // An area the store made meanwhile (an import's new echo) joins the list.
      struct stat st;
      if (MailDir == nullptr || MailDir->GetStatFor(name, &st) != B_OK || !S_ISDIR(st.st_mode) ||
          !IsStoreAreaName(name))
        continue;
      row = areaList->AddArea(name);
    }
    int64 messages = 0, fresh = 0;
    bool counted = false;
    counts->FindInt64("Messages", i, &messages);
    counts->FindInt64("New", i, &fresh);
    counts->FindBool("Counted", i, &counted);
    row->SetCounts(messages, fresh, counted);
  }
  areaList->Invalidate();
}

void AreaWin::OpenAreas(const BMessage* invoked) {
  int32 index = 0;
  for (int32 i = 0; invoked->FindInt32("index", i, &index) == B_OK; i++) {
    const char* name = areaList->NameAt(index);
    if (name == nullptr) continue;
    BMessage open(MSG_OPEN_AREA);
    open.AddString(SHOWN_AREA, name);
    link_.PassOn(open);
  }
}

void AreaWin::WindowActivated(bool active) {
  BWindow::WindowActivated(active);
  if (active) ReadCounts();
}

void AreaWin::AreaToWin() {
  exportField->SetText(area.exportAddr.ToText());
  yourNameField->SetText(area.yourName);
  yourFidoField->SetText(area.yourAddr.ToText());
  gatewayField->SetText(area.gatewayAddr.ToText());
  mailingListField->SetText(area.mailingList);
  MarkCharSet(area.charSet);
}

void AreaWin::WinToArea() {
  // A field that holds no address keeps the stored one.
  ReadAddressText(exportField->Text(), &area.exportAddr);
  ReadAddressText(yourFidoField->Text(), &area.yourAddr);
  CopyTextField(area.yourName, sizeof area.yourName, yourNameField->Text(), kYourNameChars);
  ReadAddressText(gatewayField->Text(), &area.gatewayAddr);
  CopyTextField(area.mailingList, sizeof area.mailingList, mailingListField->Text(),
                kMailingListChars);
  const BMenuItem* marked = charSetMenu->FindMarked();
  CopyTextField(area.charSet, sizeof area.charSet, marked != nullptr ? marked->Label() : "",
                kCharSetChars);
}

bool AreaWin::FieldsDiffer() const {
  if (std::strcmp(exportField->Text(), area.exportAddr.ToText()) != 0) return true;
  if (std::strcmp(yourNameField->Text(), area.yourName) != 0) return true;
  if (std::strcmp(yourFidoField->Text(), area.yourAddr.ToText()) != 0) return true;
  if (std::strcmp(gatewayField->Text(), area.gatewayAddr.ToText()) != 0) return true;
  if (std::strcmp(mailingListField->Text(), area.mailingList) != 0) return true;
  const BMenuItem* stored =
      area.charSet[0] != '\0' ? charSetMenu->FindItem(area.charSet) : charSetMenu->ItemAt(0);
  return stored == nullptr || !stored->IsMarked();
}

bool AreaWin::UpdateIfNeeded() {
  // Nothing is shown after an area failed to load: there is nothing to save, nor anywhere.
  if (area.name[0] == '\0' || !FieldsDiffer()) return true;
  if (!AddressesRead()) return false;
  WinToArea();
  if (area.Save() != B_OK) ReportFailedSaves(area.name);
  return true;
}

bool AreaWin::AddressesRead() {
  for (BTextControl* field : {exportField, yourFidoField, gatewayField}) {
    FidoAddr address;
    if (ReadAddressText(field->Text(), &address)) continue;
    // As the setup tool says it; the field keeps what was typed, to be mended.
    ShowReaderAlert(NotAnAddressText(field->Text(), field->Label(), area.name).c_str());
    field->MakeFocus(true);
    return false;
  }
  return true;
}

void AreaWin::MarkCharSet(const char* name) {
  BMenuItem* item = name[0] != '\0' ? charSetMenu->FindItem(name) : charSetMenu->ItemAt(0);
  if (item != nullptr && item == storedSetItem) {
    item->SetMarked(true);
    return;
  }
  // An item made for another area's stored set goes with that area.
  if (storedSetItem != nullptr) {
    charSetMenu->RemoveItem(storedSetItem);
    delete storedSetItem;
    storedSetItem = nullptr;
  }
  if (item == nullptr) {
    // A stored set that no item names is shown as it is, so viewing the area keeps it.
    storedSetItem = new BMenuItem(name, nullptr);
    charSetMenu->AddItem(storedSetItem);
    item = storedSetItem;
  }
  item->SetMarked(true);
}

void AreaWin::ShowArea(const char* name) {
  if (name == nullptr || area.Load(name) != B_OK) {
    ShowReaderAlert("Area not found.");
    // Nothing is shown, and nothing typed now is saved, until an area loads.
    area.Clear();
    AreaToWin();
    areaList->SetShownIndex(-1);
    return;
  }
  AreaToWin();
}

void AreaWin::EnableAllTheSame(bool enabled) {
  allTheSame->SetEnabled(enabled);
}

void AreaWin::ReportFailedSaves(const std::string& names) {
  const std::string text = "The settings of area " + names + " could not be saved.";
  ShowReaderAlert(text.c_str());
}

void AreaWin::SaveAllTheSame() {
  if (!AddressesRead()) return;
  std::string failed;
  for (int32 i = areaList->CountItems() - 1; i >= 0; --i) {
    if (!areaList->IsItemSelected(i)) continue;
    const char* name = areaList->NameAt(i);
    // An area that cannot be loaded is skipped without a word.
    if (name == nullptr || area.Load(name) != B_OK) continue;
    WinToArea();
    if (area.Save() != B_OK) failed += failed.empty() ? name : std::string(", ") + name;
  }
  areaList->SetShownIndex(-1);
  areaList->DeselectAll();
  if (!failed.empty()) ReportFailedSaves(failed);
}

void AreaWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_SAVE_ALL_THE_SAME:
      SaveAllTheSame();
      break;
    case MSG_AREAS_INVOKED:
      OpenAreas(message);
      break;
    case MSG_AREA_COUNTS:
      ShowCounts(message);
      break;
    default:
      link_.PassOn(*message);
      break;
  }
}

bool AreaWin::QuitRequested() {
  // An address that is none keeps the window open, to be mended or undone.
  if (areaList->ShownIndex() != -1 && !UpdateIfNeeded()) return false;
  areaList->SetShownIndex(-1);
  return true;
}

void AreaWin::Quit() {
  // The application quits its windows without asking them: the edits are kept all the same,
  // an address field that holds none keeping its stored address.
  if (areaList->ShownIndex() != -1 && area.name[0] != '\0' && FieldsDiffer()) {
    WinToArea();
    area.Save();
  }
  areaList->SetShownIndex(-1);
  MailCatalog::StopListening(BMessenger(nullptr, this));
  link_.Closed();
  BWindow::Quit();
}
