#pragma once
// BMenuItem: one entry of a menu, an invoker: choosing it posts a copy of its message with
// "when", "source" (a pointer to the item) and "index" (its place in its menu) to its target,
// or, without a target, to the window that shows the menu. An item may hold a submenu instead
// of a message; it then owns the submenu.
//
// Shortcuts are a character typed with the command key (Ctrl on Linux) and optionally further
// modifiers: B_SHIFT_KEY is Shift, B_CONTROL_KEY is Alt (so Command+Control+X is Ctrl+Alt+X),
// B_OPTION_KEY is the Super (Meta) key. They work while the item's window is active and the item
// and its menus are enabled.

#include <string>

#include "interface/Invoker.h"

class BMenu;
class BWindow;
class QAction;
class QKeySequence;

class BMenuItem : public BInvoker {
 public:
  BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
  explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
  ~BMenuItem() override;  // deletes the submenu

  virtual void SetLabel(const char* label);
  const char* Label() const { return label_.c_str(); }
  // An item is enabled when it and every menu above it are.
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;
  virtual void SetMarked(bool marked);
  bool IsMarked() const { return marked_; }
  virtual void SetShortcut(char shortcut, uint32 modifiers);
  char Shortcut(uint32* modifiers = nullptr) const;
  BMenu* Submenu() const { return submenu_; }
  BMenu* Menu() const { return menu_; }  // the menu that holds the item

  status_t Invoke(BMessage* message = nullptr) override;

  // The window the item posts to by default (that of its top menu), or null.
  BWindow* Window() const;
  // The Qt action that shows the item (interface kit internals and the test driver).
  QAction* Action() const { return action_; }
  // The key sequence of a shortcut (exposed for tests and the keyboard documentation).
  static QKeySequence ShortcutSequence(char shortcut, uint32 modifiers);

 protected:
  explicit BMenuItem(bool separator);  // for BSeparatorItem

 private:
  friend class BMenu;
  void Choose();  // the user chose the item in Qt
  void SyncAction();
  // Lets go of the submenu, which lives on without the item, before the item is deleted.
  void ReleaseSubmenu();

  std::string label_;
  BMenu* submenu_ = nullptr;
  BMenu* menu_ = nullptr;
  QAction* action_ = nullptr;
  bool ownsAction_ = true;
  bool enabled_ = true;
  bool marked_ = false;
  char shortcut_ = 0;
  uint32 modifiers_ = 0;
};
