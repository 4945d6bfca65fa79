#include "DemoWindow.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/ListView.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"

#include "DemoRow.h"

namespace {

constexpr uint32 kGrab = 'grab';

BTextControl* AddField(BView* parent, BRect frame, const char* label, const char* text,
                       float divider, uint32 resizing) {
  auto* field = new BTextControl(frame, nullptr, label, text, nullptr, resizing);
  field->SetDivider(divider);
  parent->AddChild(field);
  return field;
}

const char kBody[] =
    "Hello All,\n\n"
    "this window is built from the interface kit alone: a menu bar, labelled\n"
    "fields, a list whose rows draw themselves in four clipped columns, and\n"
    "this text view in a scroll view, set in the fixed-width font.\n\n"
    " AB> Quoted lines keep their initials.\n\n"
    "Bye,\n  Mobek\n\n"
    "--- Mobek\n"
    " * Origin: the kit demo (2:2/2.1)\n";

}  // namespace

DemoWindow::DemoWindow(const char* screenshot)
    : BWindow(BRect(40, 40, 659, 499), "Kit demo", B_DOCUMENT_WINDOW, 0), screenshot_(screenshot) {
  auto* bar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu");
  auto* file = new BMenu("File");
  file->AddItem(new BMenuItem("Write new message", new BMessage('AWRT'), 'N'));
  file->AddSeparatorItem();
  file->AddItem(new BMenuItem("Import…", new BMessage('AIMP'), 'I'));
  file->AddItem(new BMenuItem("Export", new BMessage('AEXP'), 'E'));
  file->AddSeparatorItem();
  auto* quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
  quit->SetTarget(be_app);
  file->AddItem(quit);
  bar->AddItem(file);
  auto* message = new BMenu("Message");
  message->AddItem(new BMenuItem("Next message", new BMessage('ANMS'), '.'));
  message->AddItem(new BMenuItem("Next new message", new BMessage('ANNM'), '.', B_CONTROL_KEY));
  message->AddItem(new BMenuItem("Delete message", new BMessage('DELM'), 'X', B_CONTROL_KEY));
  auto* edit = new BMenuItem("Edit enabled", new BMessage('EDTB'));
  edit->SetMarked(true);
  message->AddItem(edit);
  bar->AddItem(message);
  auto* window = new BMenu("Window");
  auto* kludges = new BMenuItem("Show Kludges", new BMessage('SHOW'));
  kludges->SetMarked(true);
  window->AddItem(kludges);
  window->AddItem(new BMenuItem("Show SEEN-BY", new BMessage('SHOW')));
  bar->AddItem(window);
  AddChild(bar);

  auto* panel = new BView(BRect(0, 19, 619, 459), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
  panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AddChild(panel);

  float y = 5;
  BTextControl* from =
      AddField(panel, BRect(5, y, 195, y + 20), "From", "Ada Point", 50, B_FOLLOW_LEFT_RIGHT);
  float h = 0;
  from->GetPreferredSize(nullptr, &h);
  from->ResizeTo(190, h);
  AddField(panel, BRect(200, y, 370, y + h), "Fido", "2:2/2.1", 30, B_FOLLOW_RIGHT);
  auto* written = AddField(panel, BRect(375, y, 594, y + h), "Written", "Tue 22 Dec 26  15:04:24",
                           45, B_FOLLOW_RIGHT);
  written->SetEnabled(false);
  y += h + 5;
  AddField(panel, BRect(5, y, 195, y + h), "To", "All", 50, B_FOLLOW_LEFT_RIGHT);
  auto* password =
      AddField(panel, BRect(200, y, 594, y + h), "Package password", "secret", 110, B_FOLLOW_RIGHT);
  password->HideTyping(true);
  y += h + 5;
  AddField(panel, BRect(5, y, 444, y + h), "Subject", "Re: What the kit draws", 50,
           B_FOLLOW_LEFT_RIGHT);
  auto* flags = new BStringView(BRect(450, y, 594, y + h), "flags", "ENU", B_FOLLOW_RIGHT);
  flags->SetAlignment(B_ALIGN_RIGHT);
  panel->AddChild(flags);
  y += h + 5;

  auto* sets = new BPopUpMenu("");
  for (const char* name : {"", "LATIN-1", "ASCII", "IBMPC", "CYRILLIC"})
    sets->AddItem(new BMenuItem(name, nullptr));
  sets->ItemAt(1)->SetMarked(true);
  auto* field = new BMenuField(BRect(5, y, 300, y + h), "charset", "Default Char.Set", sets);
  field->SetDivider(110);
  panel->AddChild(field);
  panel->AddChild(new BButton(BRect(494, y, 594, y + h), "send", "Send message",
                              new BMessage('SND'), B_FOLLOW_RIGHT));
  y += h + 8;

  list_ = new BListView(BRect(2, y, 602, y + 110), "rows", B_SINGLE_SELECTION_LIST,
                        B_FOLLOW_LEFT_RIGHT);
  font_height fh;
  be_bold_font->GetHeight(&fh);
  struct {
    const char* subject;
    const char* from;
    const char* to;
    const char* flags;
    bool toUser;
  } rows[] = {
      {"Re: What the kit draws", "Ada Point", "All", "_E___", false},
      {"Packets for the weekend", "Bo Node", "Ada Point", "N_U__", true},
      {"Zebra crossing", "Cy Hub", "All", "_____", false},
      {"a lower-case subject, long enough to be cut at its column", "Di Zone", "All", "____F",
       false},
      {"Re: Packets for the weekend", "Ada Point", "Bo Node", "_E_K_", false},
      {"Welcome", "Sysop", "Ada Point", "N_U__", true},
  };
  for (const auto& row : rows)
    list_->AddItem(new DemoRow(row.subject, row.from, row.to, row.flags, row.toUser,
                               fh.ascent + fh.descent, fh.ascent));
  auto* listScroll = new BScrollView("rowsScroll", list_, B_FOLLOW_LEFT_RIGHT, 0, false, true);
  panel->AddChild(listScroll);
  list_->Select(1);
  y = listScroll->Frame().bottom + 6;

  auto* body = new BTextView(BRect(2, y, 602, 437), "Body", BRect(0, 0, 600, 0), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_NAVIGABLE);
  body->SetFont(be_fixed_font, B_FONT_ALL);
  body->SetText(kBody);
  body->MakeEditable(false);
  panel->AddChild(new BScrollView("", body, B_FOLLOW_ALL, 0, false, true));
}

DemoWindow::~DemoWindow() {
  while (!list_->IsEmpty()) delete list_->RemoveItem(list_->CountItems() - 1);
}

void DemoWindow::MessageReceived(BMessage* message) {
  if (message->what == kGrab && screenshot_ != nullptr) {
    // Views draw only while none of the window's handlers runs, so the grab is made from the
    // application's handler, after this window has handled what came before.
    BMessage grab(kGrab);
    grab.AddPointer("window", this);
    grab.AddString("path", screenshot_);
    be_app->PostMessage(&grab);
    return;
  }
  BWindow::MessageReceived(message);
}

void DemoWindow::SaveScreenshot(const char* path) {
  QImage image = Widget()->grab().toImage();
  bool saved = image.save(QString::fromUtf8(path), "PNG");
  std::printf("%s %s\n", saved ? "Saved" : "Could not save", path);
}
