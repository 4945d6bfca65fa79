#include "shell/SharedMenus.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/SeparatorItem.h"
#include "interface/Window.h"
#include "shell/ReaderProtocol.h"

void AddToFileMenu(BMenu* menu) {
  menu->AddItem(new BMenuItem("Write new message", new BMessage(MSG_WRITE_MESSAGE), 'N'));
  menu->AddItem(new BMenuItem("Open area…", new BMessage(MSG_CHOOSE_AREA), 'O'));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("Import…", new BMessage(MSG_IMPORT), 'I'));
  menu->AddItem(new BMenuItem("Export", new BMessage(MSG_EXPORT), 'E'));
  menu->AddItem(new BMenuItem("Poll", new BMessage(MSG_POLL), 'P'));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("About…", new BMessage(B_ABOUT_REQUESTED)));
  menu->AddItem(new BMenuItem("Close", new BMessage(B_QUIT_REQUESTED), 'W'));
  BMenuItem* quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
  quit->SetTarget(be_app);
  menu->AddItem(quit);
}

void AddToWindowMenu(BMenu* menu) {
  menu->AddItem(new BMenuItem("Message…", new BMessage(MSG_OPEN_MESSAGE_WINDOW)));
  menu->AddItem(new BMenuItem("Messagelist…", new BMessage(MSG_OPEN_LIST_WINDOW)));
  menu->AddItem(new BMenuItem("Maint…", new BMessage(MSG_OPEN_MAINT_WINDOW)));
  menu->AddItem(new BMenuItem("Area-settings…", new BMessage(MSG_OPEN_AREA_WINDOW)));
  menu->AddItem(new BMenuItem("Subscriptions…", new BMessage(MSG_OPEN_SUBSCRIPTIONS_WINDOW)));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("Next window", new BMessage(MSG_NEXT_WINDOW), 'J'));
}

void AddFindingItems(BMenu* menu) {
  // Command+F attaches a file in the message window.
  menu->AddItem(new BMenuItem("Find…", new BMessage(MSG_FIND), 'F', B_SHIFT_KEY));
  menu->AddItem(
      new BMenuItem("Next area with new mail", new BMessage(MSG_NEXT_AREA_NEW), 'N', B_SHIFT_KEY));
}

BMenuBar* AddSharedMenuBar(BWindow* window) {
  BMenuBar* menuBar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu",
                                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
  BMenu* fileMenu = new BMenu("File", B_ITEMS_IN_COLUMN);
  AddToFileMenu(fileMenu);
  menuBar->AddItem(fileMenu);
  BMenu* windowMenu = new BMenu("Window", B_ITEMS_IN_COLUMN);
  AddToWindowMenu(windowMenu);
  menuBar->AddItem(windowMenu);
  window->AddChild(menuBar);
  return menuBar;
}
