#pragma once
// ControlDriver: test helpers that work controls, lists and menus the way a user does, through
// Qt input on the real widgets (keys, clicks, menu actions), so the kit's routing, queues and
// hooks all take part. Every helper that waits does so on a condition with a time-out.
//
// Menus are named by the labels along the way: {"File", "Import…"} in the window's key menu
// bar, or {"Default Char.Set", "LATIN-1"} for the pop-up of a menu field labelled so.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/SupportDefs.h"

class BButton;
class BListView;
class BMenuField;
class BMenuItem;
class BTextControl;
class BTextView;
class BView;
class BWindow;

namespace ControlDriver {

using MenuPath = std::vector<std::string>;

// Runs the event loop until `condition` holds; false when it still fails after the time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Activates the window and waits until Qt has made it the active window.
bool ActivateWindow(BWindow* window, int timeoutMs = 5000);

// Views of a window, depth first.
std::vector<BView*> AllViews(BWindow* window);
// The control, menu field or string view whose label (or text) is `label`, or null.
BView* FindViewByLabel(BWindow* window, const char* label);
// The text field or the menu field labelled `label`, or null.
BTextControl* FindTextControl(BWindow* window, const char* label);
BMenuField* FindMenuField(BWindow* window, const char* label);
// What the text field labelled `label` holds, read under the window's lock; "<no field>" when
// there is none.
std::string FieldText(BWindow* window, const char* label);
// The label of the menu field's marked item, as its button shows it; "<none marked>" or
// "<no field>" otherwise.
std::string MarkedLabel(BMenuField* field);

// Focuses the field, types `text` key by key (UTF-8, one character per key press) and, with
// `commit`, presses Enter. The keys go through the window's queue like a user's; the helper
// waits until the window has taken them all in.
status_t TypeText(BTextControl* control, const char* text, bool commit = true);
// Empties the field, then types `text` as TypeText does.
status_t RetypeText(BTextControl* control, const char* text, bool commit = false);
// Moves the keyboard focus away from the field, which commits an edit.
status_t LeaveField(BTextControl* control);

// Clicks the enabled button labelled `label` with the mouse. B_NAME_NOT_FOUND without such a
// button, B_NOT_ALLOWED when it is disabled.
status_t ClickButton(BWindow* window, const char* label);

// Clicks row `index` (with modifiers such as B_SHIFT_KEY or B_COMMAND_KEY held); with `clicks`
// 2 a double click. B_BAD_INDEX for a row the list does not have. The helper waits until the
// window has handled the click.
status_t ClickRow(BListView* list, int32 index, uint32 modifiers = 0, int32 clicks = 1);
// Clicks the first row, then Shift+clicks or Command+clicks the others, as a user picks several.
status_t SelectRows(BListView* list, const std::vector<int32>& rows, bool range = false);

// Chooses a menu item as the user does. B_NAME_NOT_FOUND for a path that leads nowhere,
// B_NOT_ALLOWED for a disabled item (nothing is sent), B_BAD_VALUE for a path that ends on a
// submenu.
status_t InvokeMenuItem(BWindow* window, const MenuPath& path);
// The item at the end of the path, or null.
BMenuItem* FindMenuItem(BWindow* window, const MenuPath& path);

// Presses Command (Ctrl) + key with the given further modifiers in the active window, as the
// keyboard would: Qt's shortcuts get the key first, then the window.
status_t PressShortcut(BWindow* window, char key, uint32 modifiers = 0);
// Sends one key press and release to the window's focus widget.
status_t PressKey(BWindow* window, int qtKey, uint32 modifiers = 0, const std::string& text = "");

// What the user sees of a menu item: read from Qt's action, not from the kit's model.
struct MenuItemState {
  bool found = false;
  std::string label;
  bool enabled = false;  // choosable: the item and every menu above it
  bool marked = false;
  std::string shortcut;  // the key sequence as Qt shows it, such as "Ctrl+Alt+X"
};
MenuItemState ReadMenuItem(BWindow* window, const MenuPath& path);

// The text that a text view shows, as its widget has it.
std::string ShownText(BTextView* view);
// What the line edit of a field shows (bullets for a hidden field).
std::string ShownText(BTextControl* control);

// The view's widget drawn into an image, at the view's size.
QImage Grab(BView* view);

}  // namespace ControlDriver
