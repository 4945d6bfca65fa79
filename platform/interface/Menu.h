#pragma once
// BMenu: a list of menu items, shown by Qt as a QMenu (a submenu of a menu bar, a pop-up) or a
// QMenuBar. The menu owns its items and deletes them.
//
// In radio mode at most one item is marked, and choosing an item marks it. With the label
// taken from the marked item, the item that holds the menu (in a menu bar or a menu field)
// shows the marked item's label.

#include <string>
#include <vector>

#include "app/Messenger.h"
#include "interface/View.h"

class BMenuItem;
class BWindow;
class QMenu;

enum menu_layout { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN, B_ITEMS_IN_MATRIX };

class BMenu : public BView {
 public:
  explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
  ~BMenu() override;

  // Items. AddItem with an index out of range adds nothing and returns false.
  bool AddItem(BMenuItem* item);
  bool AddItem(BMenuItem* item, int32 index);
  bool AddItem(BMenu* submenu);  // through a new item that owns the submenu
  bool AddItem(BMenu* submenu, int32 index);
  bool AddSeparatorItem();
  bool RemoveItem(BMenuItem* item);  // the caller owns the item again
  BMenuItem* RemoveItem(int32 index);
  bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
  bool RemoveItem(BMenu* submenu);  // deletes the item that held it; the caller owns the menu

  int32 CountItems() const { return static_cast<int32>(items_.size()); }
  BMenuItem* ItemAt(int32 index) const;
  BMenu* SubmenuAt(int32 index) const;
  int32 IndexOf(const BMenuItem* item) const;
  int32 IndexOf(const BMenu* submenu) const;
  // Searches this menu and its submenus, depth first.
  BMenuItem* FindItem(const char* label) const;
  BMenuItem* FindItem(uint32 command) const;
  BMenuItem* FindMarked() const;
  int32 FindMarkedIndex() const;

  // Sets the target of every item (not of the items of submenus).
  status_t SetTargetForItems(BHandler* target);
  status_t SetTargetForItems(BMessenger messenger);

  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetRadioMode(bool on);
  bool IsRadioMode() const { return radioMode_; }
  void SetLabelFromMarked(bool on);
  bool IsLabelFromMarked() const { return labelFromMarked_; }
  menu_layout Layout() const { return layout_; }

  BMenu* Supermenu() const;
  BMenuItem* Superitem() const { return superitem_; }

  // The window that the items post to by default: that of the top menu's view, or of the
  // menu field that shows it.
  BWindow* OwningWindow() const;
  // The Qt menu (null for a menu bar) and the widget the items' actions are added to.
  QMenu* QtMenu() const { return menu_; }
  QWidget* ActionHost() const { return host_; }

 protected:
  // False while a pop-up reports its choice without posting it.
  bool delivers_ = true;

  // For BMenuBar: the view renders through `bar`, which also holds the items.
  BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
        QWidget* bar);

 private:
  friend class BMenuItem;
  friend class BMenuField;
  void ItemMarked(BMenuItem* item);
  void Detach(BMenuItem* item);

  std::vector<BMenuItem*> items_;
  QMenu* menu_ = nullptr;
  QWidget* host_ = nullptr;
  BMenuItem* superitem_ = nullptr;
  BView* fieldOwner_ = nullptr;  // the menu field that shows this menu, if any
  menu_layout layout_;
  bool enabled_ = true;
  bool radioMode_ = false;
  bool labelFromMarked_ = false;
};
