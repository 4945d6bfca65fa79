#pragma once
// The File and Window entries every reader window carries. Each item sends its command to the
// window that holds the menu, which passes it on to the application; only "Quit" targets the
// application itself.

class BMenu;
class BMenuBar;
class BWindow;

void AddToFileMenu(BMenu* menu);
void AddToWindowMenu(BMenu* menu);
// The finding entries of a window's Message menu: "Find…" and "Next area with new mail", each
// passed on to the application with the window's area (ApplicationLink::Route).
void AddFindingItems(BMenu* menu);
// A menu bar of just the File and Window menus, added to `window` (which is locked).
BMenuBar* AddSharedMenuBar(BWindow* window);
