#include "app/AppDefs.h"
#include "app/MobekAppl.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/SeparatorItem.h"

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
