#include "SettingsWin.h"

#include <algorithm>
#include <cstring>

#include "PathControl.h"
#include "SetupAppl.h"
#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "store/Settings.h"

namespace {

const BRect WINDOW_FRAME(100, 100, 500, 419);
const float FIELD_LEFT = 5;
const float FIELD_RIGHT = 400;
const float SPACING = 5;
const char* const FIELD_LABELS[] = {"Area directory", "Outbound directory", "Inbound directory",
                                    "Origin (system name)", "Package password"};

void SetSetting(BMessage* settings, const char* key, const char* value) {
  if (settings->HasData(key, B_STRING_TYPE)) {
    settings->ReplaceString(key, value);
  } else {
    settings->RemoveName(key);  // a value of another type would stand in front of the text
    settings->AddString(key, value);
  }
}

}  // namespace

SettingsWin::SettingsWin(SetupAppl* app)
    : BWindow(WINDOW_FRAME, SETUP_TITLE, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE),
      app(app) {
  Lock();

  BMenuBar* menuBar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu",
                                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
  BMenu* fileMenu = new BMenu("File");
  BMenuItem* item = new BMenuItem("Save & Exit", new BMessage(MSG_SAVE_SETTINGS), 'S');
  item->SetTarget(this);
  fileMenu->AddItem(item);
  item = new BMenuItem("About…", new BMessage(B_ABOUT_REQUESTED));
  item->SetTarget(be_app);
  fileMenu->AddItem(item);
  item = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
  item->SetTarget(be_app);
  fileMenu->AddItem(item);
  menuBar->AddItem(fileMenu);
  AddChild(menuBar);

  BView* background = new BView(BRect(0, 19, 400, 319), "background", B_FOLLOW_ALL, B_WILL_DRAW);
  background->SetViewColor(menuBar->ViewColor());
  AddChild(background);

  const BMessage* settings = app->Settings();
  // The label column is as wide as the widest label ("Package password" in most fonts), so that
  // no label is cut.
  float labelWidth = 0;
  for (const char* label : FIELD_LABELS) {
    labelWidth = std::max(labelWidth, be_plain_font->StringWidth(label));
  }
  const float divider = labelWidth + 5;
  float y = SPACING;
  float h = 0;
  auto place = [&](BTextControl* field) {
    if (h == 0) {
      float width;
      field->GetPreferredSize(&width, &h);
    }
    field->SetDivider(divider);
    field->ResizeTo(FIELD_RIGHT - FIELD_LEFT, h);
    background->AddChild(field);
    y += h + SPACING;
  };
  auto pathField = [&](const char* key, const char* label) {
    PathControl* field = new PathControl(
        BRect(FIELD_LEFT, y, FIELD_RIGHT, y + 1), key, label, settings->GetString(key, ""),
        new BMessage(MSG_SETTING_CHANGED), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
    place(field);
    return field;
  };
  auto textField = [&](const char* key, const char* label) {
    BTextControl* field = new BTextControl(
        BRect(FIELD_LEFT, y, FIELD_RIGHT, y + 1), key, label, settings->GetString(key, ""),
        new BMessage(MSG_SETTING_CHANGED), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
    place(field);
    return field;
  };
  areaDirCtrl = pathField(AREADIR, FIELD_LABELS[0]);
  outboundCtrl = pathField(OUTBOUND, FIELD_LABELS[1]);
  inboundCtrl = pathField(INBOUND, FIELD_LABELS[2]);
  originCtrl = textField(ORIGIN, FIELD_LABELS[3]);
  passwordCtrl = textField(PASSWORD, FIELD_LABELS[4]);
  passwordCtrl->HideTyping(true);

  BButton* cancel =
      new BButton(BRect(300, y, 400, y + 1), "cancel", "Cancel & Exit",
                  new BMessage(MSG_CANCEL_SETTINGS), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  BButton* save =
      new BButton(BRect(5, y, 105, y + 1), "save", "Save & Exit", new BMessage(MSG_SAVE_SETTINGS),
                  B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  float width, buttonHeight;
  cancel->GetPreferredSize(&width, &buttonHeight);
  cancel->ResizeTo(100, buttonHeight);
  save->GetPreferredSize(&width, &buttonHeight);
  save->ResizeTo(100, buttonHeight);
  background->AddChild(cancel);
  background->AddChild(save);
  y += buttonHeight + SPACING;

  ResizeTo(400, y + 19);
  Unlock();
  Show();
}

void SettingsWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_SETTING_CHANGED:
      app->SetUnsaved(true);
      break;
    case MSG_CANCEL_SETTINGS:
      discarding = true;
      app->SetUnsaved(false);
      be_app->PostMessage(B_QUIT_REQUESTED);
      break;
    case MSG_SAVE_SETTINGS:
      if (Save() == B_OK) be_app->PostMessage(B_QUIT_REQUESTED);
      break;
    default:
      BWindow::MessageReceived(message);
      break;
  }
}

bool SettingsWin::QuitRequested() {
  if (!discarding && (app->IsUnsaved() || FieldsDiffer())) {
    BAlert* alert = new BAlert(SETUP_TITLE, "Changes not saved. Save settings first?",
                               "Save & exit", "Exit", "Cancel", B_WIDTH_AS_USUAL, B_INFO_ALERT);
    switch (alert->Go()) {
      case 0:
        // A failed save has told the user so; closing now would lose what they asked to keep.
        if (Save() != B_OK) return false;
        break;
      case 1:
        break;
      default:
        return false;
    }
  }
  // Asked by the application, which is quitting already, the window need not ask it again;
  // closed by the user, it ends the program.
  BMessage* current = CurrentMessage();
  if (current != nullptr && current->what == B_QUIT_REQUESTED)
    be_app->PostMessage(B_QUIT_REQUESTED);
  return true;
}

status_t SettingsWin::Save() {
  BMessage* settings = app->Settings();
  for (const Field& field : Fields()) SetSetting(settings, field.key, field.control->Text());
  return app->Save();
}

bool SettingsWin::FieldsDiffer() const {
  const BMessage* settings = app->Settings();
  for (const Field& field : Fields()) {
    if (std::strcmp(field.control->Text(), settings->GetString(field.key, "")) != 0) return true;
  }
  return false;
}

std::array<SettingsWin::Field, 5> SettingsWin::Fields() const {
  return {{
      {areaDirCtrl, AREADIR},
      {inboundCtrl, INBOUND},
      {outboundCtrl, OUTBOUND},
      {originCtrl, ORIGIN},
      {passwordCtrl, PASSWORD},
  }};
}
