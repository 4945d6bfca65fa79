/*
 * Keeps an ordered list of items in step with the actions of a Qt widget, the host, which is
 * either a QMenu made here or the view's own widget. Adding an item links it to its menu and
 * inserts its action at the same position; removing undoes both. Menus nest through items that
 * hold a submenu, so searches go down the tree while the enabled state and the window are found by
 * going up. Marking an item passes through ItemMarked, which enforces radio mode and the label
 * taken from the marked item.
 */
#include "interface/Menu.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <algorithm>
#include <cstring>

#include "app/Message.h"
#include "interface/MenuItem.h"
#include "interface/SeparatorItem.h"
#include "interface/Window.h"

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_NONE, 0), layout_(layout) {
  menu_ = new QMenu();
  menu_->setTitle(QString::fromUtf8(Name()));
  menu_->setFont(be_plain_font->ToQFont());
  // Items mark themselves; Qt must not separate checked items into exclusive groups.
  menu_->setSeparatorsCollapsible(false);
  host_ = menu_;
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
             QWidget* bar)
    : BView(frame, name, resizingMode, flags, bar), layout_(layout) {
  host_ = Widget();
}

BMenu::~BMenu() {
  std::vector<BMenuItem*> items;
  // Items leave the list and lose their menu link before deletion, so nothing run by an item's
  // destructor can change the vector this loop walks.
  items.swap(items_);
  for (BMenuItem* item : items) {
    item->menu_ = nullptr;
    delete item;
  }
  if (superitem_ != nullptr) {
    // The item that held this menu lives on without it.
    superitem_->ReleaseSubmenu();
  }
  delete menu_;
}

bool BMenu::AddItem(BMenuItem* item) {
  return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index) {
  // An item already in a menu is refused. On false the caller still holds the item.
  if (item == nullptr || index < 0 || index > CountItems() || item->menu_ != nullptr) return false;
  // Read before the insertion shifts the list. With three items, index 1 gives the action now
  // second; index 3 gives null, which makes Qt append.
  QAction* before = index < CountItems() ? items_[index]->Action() : nullptr;
  items_.insert(items_.begin() + index, item);
  item->menu_ = this;
  host_->insertAction(before, item->Action());
  item->SyncAction();
  // In radio mode an item that arrives marked wins, and the earlier mark is cleared.
  if (item->IsMarked()) ItemMarked(item);
  return true;
}

bool BMenu::AddItem(BMenu* submenu) {
  return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index) {
  if (submenu == nullptr || submenu->superitem_ != nullptr || submenu->menu_ == nullptr)
    return false;
  auto* item = new BMenuItem(submenu);
  if (!AddItem(item, index)) {
    // Lets go of the submenu first, so a failed add leaves it with the caller.
    item->ReleaseSubmenu();
    delete item;
    return false;
  }
  return true;
}

bool BMenu::AddSeparatorItem() {
  return AddItem(new BSeparatorItem());
}

// Leaves items_ alone: the caller has to erase the entry itself. The item stays alive.
void BMenu::Detach(BMenuItem* item) {
  host_->removeAction(item->Action());
  item->menu_ = nullptr;
}

bool BMenu::RemoveItem(BMenuItem* item) {
  auto found = std::find(items_.begin(), items_.end(), item);
  if (found == items_.end()) return false;
  items_.erase(found);
  Detach(item);
  return true;
}

BMenuItem* BMenu::RemoveItem(int32 index) {
  BMenuItem* item = ItemAt(index);
  if (item != nullptr) RemoveItem(item);
  return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems) {
  if (index < 0 || count < 0 || index + count > CountItems()) return false;
  for (int32 i = 0; i < count; i++) {
    // The index stays fixed because later items move down: removing two from index 1 of A B C D
    // takes B, then C.
    BMenuItem* item = RemoveItem(index);
    if (deleteItems) delete item;
  }
  return true;
}

bool BMenu::RemoveItem(BMenu* submenu) {
  int32 index = IndexOf(submenu);
  if (index < 0) return false;
  BMenuItem* item = RemoveItem(index);
  // Hand the menu back to the caller before the item that owned it goes.
  item->ReleaseSubmenu();
  delete item;
  return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const {
  BMenuItem* item = ItemAt(index);
  return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
  auto found = std::find(items_.begin(), items_.end(), item);
  return found == items_.end() ? -1 : static_cast<int32>(found - items_.begin());
}

// The null check matters because plain items have a null submenu and would otherwise match.
int32 BMenu::IndexOf(const BMenu* submenu) const {
  for (int32 i = 0; i < CountItems(); i++)
    if (submenu != nullptr && items_[i]->Submenu() == submenu) return i;
  return -1;
}

BMenuItem* BMenu::FindItem(const char* label) const {
  if (label == nullptr) return nullptr;
  for (BMenuItem* item : items_) {
    if (std::strcmp(item->Label(), label) == 0 && !item->Action()->isSeparator()) return item;
    // Depth first: a match inside this item's submenu comes before a later sibling.
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(label)) return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const {
  for (BMenuItem* item : items_) {
    // Items without a message are passed over, whatever command is sought.
    if (item->Message() != nullptr && item->Command() == command) return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(command)) return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
  for (BMenuItem* item : items_)
    if (item->IsMarked()) return item;
  return nullptr;
}

int32 BMenu::FindMarkedIndex() const {
  return IndexOf(FindMarked());
}

status_t BMenu::SetTargetForItems(BHandler* target) {
  status_t result = B_OK;
  for (BMenuItem* item : items_) {
    status_t status = item->SetTarget(target);
    // A failure doesn't stop the loop; the last failing status is returned.
    if (status != B_OK) result = status;
  }
  return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger) {
  for (BMenuItem* item : items_) item->SetTarget(messenger);
  return B_OK;
}

void BMenu::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (menu_ != nullptr) menu_->setEnabled(enabled);
  if (superitem_ != nullptr) superitem_->SyncAction();
  if (menu_ == nullptr && host_ != nullptr) host_->setEnabled(enabled);
}

// A menu counts as enabled only if it, the item holding it and every menu above it are enabled.
bool BMenu::IsEnabled() const {
  if (!enabled_) return false;
  if (superitem_ != nullptr && !superitem_->enabled_) return false;
  BMenu* super = Supermenu();
  return super == nullptr || super->IsEnabled();
}

void BMenu::SetRadioMode(bool on) {
  radioMode_ = on;
  // The label feature depends on a single mark, so it ends with radio mode.
  if (!on) labelFromMarked_ = false;
  for (BMenuItem* item : items_) item->SyncAction();
  if (on) {
    // Keep the first marked item only.
    BMenuItem* first = FindMarked();
    if (first != nullptr) ItemMarked(first);
  }
}

void BMenu::SetLabelFromMarked(bool on) {
  labelFromMarked_ = on;
  if (on) {
    // Turning this on forces radio mode; turning it off leaves radio mode as it is.
    radioMode_ = true;
    for (BMenuItem* item : items_) item->SyncAction();
    if (BMenuItem* marked = FindMarked()) ItemMarked(marked);
  }
}

BMenu* BMenu::Supermenu() const {
  return superitem_ != nullptr ? superitem_->Menu() : nullptr;
}

BWindow* BMenu::OwningWindow() const {
  const BMenu* top = this;
  while (top->Supermenu() != nullptr) top = top->Supermenu();
  if (top->Window() != nullptr) return top->Window();
  // A root menu that isn't in a window itself takes the window of the view recorded as its field
  // owner.
  if (top->fieldOwner_ != nullptr) return top->fieldOwner_->Window();
  return nullptr;
}

// Expects the item to be marked already and only adjusts the rest. The other marks are cleared
// directly in the field, so each action must be synced here.
void BMenu::ItemMarked(BMenuItem* item) {
  if (radioMode_)
    for (BMenuItem* other : items_)
      if (other != item && other->IsMarked()) {
        other->marked_ = false;
        other->SyncAction();
      }
  if (labelFromMarked_ && superitem_ != nullptr) superitem_->SetLabel(item->Label());
}
