/*
 * Ties a menu entry to a Qt action: the item's own fields hold the state, and SyncAction() copies
 * them to the action after each change. A choice in Qt comes back through Choose(), which checks
 * that the item is enabled, marks it in radio mode and then calls Invoke() to send the message. An
 * item with a submenu borrows the submenu's own action instead of creating one, so the two kinds
 * are torn down differently.
 */
#include "interface/MenuItem.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QString>
#include <cctype>

#include "app/Message.h"
#include "interface/InputRouter.h"
#include "interface/Menu.h"
#include "interface/Window.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr, nullptr), label_(label != nullptr ? label : "") {
  action_ = new QAction();
  // Connected for plain items alone; the action of a submenu opens the menu and never leads to
  // Choose().
  QObject::connect(action_, &QAction::triggered, [this] { Choose(); });
  shortcut_ = shortcut;
  modifiers_ = modifiers;
  SyncAction();
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr, nullptr), submenu_(submenu) {
  label_ = submenu != nullptr ? submenu->Name() : "";
  if (submenu_ != nullptr) {
    submenu_->superitem_ = this;
    action_ = submenu_->QtMenu()->menuAction();
    // The action belongs to the submenu's QMenu, so the destructor must not delete it separately.
    ownsAction_ = false;
  } else {
    action_ = new QAction();
  }
  SyncAction();
}

BMenuItem::BMenuItem(bool) : BInvoker(), action_(new QAction()) {
  action_->setSeparator(true);
}

BMenuItem::~BMenuItem() {
  // The item leaves its menu while its action still exists. The submenu's back pointer is cleared
  // before the submenu is deleted, so it can't lead to this half-destroyed item.
  if (menu_ != nullptr) menu_->RemoveItem(this);
  if (ownsAction_) delete action_;
  action_ = nullptr;
  if (submenu_ != nullptr) {
    submenu_->superitem_ = nullptr;
    delete submenu_;  // takes its menu action along
  }
}

void BMenuItem::SetLabel(const char* label) {
  label_ = label != nullptr ? label : "";
  SyncAction();
}

void BMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // The submenu's flag is written directly, and SyncAction() below then reads both flags.
  if (submenu_ != nullptr) submenu_->enabled_ = enabled;
  SyncAction();
}

bool BMenuItem::IsEnabled() const {
  if (!enabled_ || action_->isSeparator()) return false;
  if (submenu_ != nullptr && !submenu_->IsEnabled()) return false;
  // One disabled menu anywhere up the chain disables the item, though its own flag stays true.
  for (BMenu* menu = menu_; menu != nullptr; menu = menu->Supermenu())
    if (!menu->IsEnabled()) return false;
  return true;
}

void BMenuItem::SetMarked(bool marked) {
  if (marked_ == marked) return;
  marked_ = marked;
  SyncAction();
  // Only a new mark is reported to the menu, after the item already shows it; clearing a mark
  // tells the menu nothing.
  if (menu_ != nullptr && marked) menu_->ItemMarked(this);
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
  shortcut_ = shortcut;
  modifiers_ = modifiers;
  SyncAction();
}

char BMenuItem::Shortcut(uint32* modifiers) const {
  // The command key is implied in each shortcut, so it is reported even if SetShortcut() was not
  // given it; without a shortcut the modifiers are 0.
  if (modifiers != nullptr) *modifiers = shortcut_ != 0 ? modifiers_ | B_COMMAND_KEY : 0;
  return shortcut_;
}

// 's' with B_SHIFT_KEY becomes Shift and the command key with 'S'. A zero character gives an empty
// sequence, which clears the action's shortcut.
QKeySequence BMenuItem::ShortcutSequence(char shortcut, uint32 modifiers) {
  if (shortcut == 0) return QKeySequence();
  const Qt::KeyboardModifiers keys = InputRouter::ModifiersToQt(modifiers | B_COMMAND_KEY);
  // Qt's key codes of printable ASCII are the characters themselves, letters in capitals.
  int key = std::toupper(static_cast<unsigned char>(shortcut));
  return QKeySequence(QKeyCombination(keys, static_cast<Qt::Key>(key)));
}

void BMenuItem::ReleaseSubmenu() {
  if (submenu_ != nullptr) submenu_->superitem_ = nullptr;
  submenu_ = nullptr;
  // The submenu's action goes with the submenu; the item keeps one of its own.
  action_ = new QAction();
  ownsAction_ = true;
}

BWindow* BMenuItem::Window() const {
  return menu_ != nullptr ? menu_->OwningWindow() : nullptr;
}

void BMenuItem::Choose() {
  // Qt toggles a checkable action by itself; the mark is ours to keep.
  SyncAction();
  if (!IsEnabled()) return;
  // Marking comes before the delivery check, so a pop-up that only reports its choice still moves
  // the mark.
  if (menu_ != nullptr && menu_->IsRadioMode()) SetMarked(true);
  if (menu_ != nullptr && !menu_->delivers_) return;
  Invoke();
}

status_t BMenuItem::Invoke(BMessage* message) {
  auto copy = PrepareInvocation(message);
  if (!copy) return B_BAD_VALUE;
  // Names are removed before they are added, so a message that already carries "source" or "index"
  // ends up with one value of each. An item outside a menu sends index -1.
  copy->RemoveName("source");
  copy->AddPointer("source", this);
  copy->RemoveName("index");
  copy->AddInt32("index", menu_ != nullptr ? menu_->IndexOf(this) : -1);
  if (HasTarget()) return Deliver(*copy);
  BWindow* window = Window();
  if (window == nullptr) return B_BAD_PORT_ID;
  return window->PostMessage(copy.get());
}

void BMenuItem::SyncAction() {
  if (action_ == nullptr || action_->isSeparator()) return;
  QString text = QString::fromUtf8(label_.c_str());
  // A "&" in a label is a character of the label, not a mnemonic.
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  action_->setText(text);
  if (submenu_ != nullptr) submenu_->QtMenu()->setTitle(text);
  action_->setEnabled(enabled_ && (submenu_ == nullptr || submenu_->enabled_));
  // In a radio menu unmarked items are checkable too; in other menus only a marked item is.
  bool checkable = marked_ || (menu_ != nullptr && menu_->IsRadioMode());
  action_->setCheckable(checkable);
  action_->setChecked(marked_);
  action_->setShortcut(ShortcutSequence(shortcut_, modifiers_));
  action_->setShortcutContext(Qt::WindowShortcut);
}
