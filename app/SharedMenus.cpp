#include "app/AppDefs.h"
#include "app/MobekAppl.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/SeparatorItem.h"
#include "interface/Window.h"

void MobekAppl::AddToFileMenu(BMenu* menu) {
  menu->AddItem(new BMenuItem("Write new message", new BMessage('AWRT'), 'N'));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("Import…", new BMessage('AIMP'), 'I'));
  menu->AddItem(new BMenuItem("Export", new BMessage('AEXP'), 'E'));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("About…", new BMessage(B_ABOUT_REQUESTED)));
  menu->AddItem(new BMenuItem("Close", new BMessage(B_QUIT_REQUESTED), 'W'));
  BMenuItem* quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
  quit->SetTarget(be_app);
  menu->AddItem(quit);
}

void MobekAppl::AddToWindowMenu(BMenu* menu) {
  menu->AddItem(new BMenuItem("Message…", new BMessage('AMWN')));
  menu->AddItem(new BMenuItem("Messagelist…", new BMessage('AMLW')));
  menu->AddItem(new BMenuItem("Maint…", new BMessage('AMNT')));
  menu->AddItem(new BMenuItem("Area-settings…", new BMessage('ARWN')));
  menu->AddItem(new BSeparatorItem());
  menu->AddItem(new BMenuItem("Next window", new BMessage('ANXW'), 'J'));
}

BMenuBar* MobekAppl::AddSharedMenuBar(BWindow* window) {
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
