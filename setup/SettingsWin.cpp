#include "SettingsWin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ExportIndexJob.h"
#include "HomePath.h"
#include "PathControl.h"
#include "SetupAppl.h"
#include "ZoneOutboundsGroup.h"
#include "app/AppDefs.h"
#include "app/Errors.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/FilePanel.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "packets/BinkdConfig.h"
#include "packets/CharSet.h"
#include "store/AddressText.h"
#include "store/Settings.h"
#include "store/ZoneOutbounds.h"

namespace {

const BRect WINDOW_FRAME(100, 100, 500, 419);
const float MARGIN = 10;  // between the window's edges and the fields, on both sides
const float SPACING = 5;  // between rows, and between a field and its button
const float MENU_BAR_HEIGHT = 19;
const float MIN_WIDTH = 400;
const float DEFAULT_WIDTH = 560;
const float MAX_START_WIDTH = 1000;  // a very long path makes the window wide, up to here
const float CHOICE_WIDTH = 180;      // the pop-up button right of the label column
const float PASSWORD_WIDTH = 140;    // room for eight bullets and the field's frame

const char* const LABELS[] = {
    "Area directory",       "Outbound directory", "Inbound directory", "Outbound style",
    "Origin (system name)", "Package password",   "Your name",         "Your Fido",
    "Export to Fido",       "Default Char.Set",   "AreaFix password",  "Nodelist file",
    "Point list file"};
const char* const DEFAULTS_HEADING = "Defaults for areas that have no value of their own:";
const char* const CONNECTION_LABELS[] = {"Node address", "Node host", "Session password",
                                         "Poll every"};
const char* const CONNECTION_HEADING = "Connection to your node, made by binkd:";
const char* const POLL_UNIT = "minutes while Mobek runs (empty: only by Poll)";
const float MINUTES_WIDTH = 60;  // room for a number of minutes

bool CheckHost(const std::string& host, std::string* problem) {
  if (host.empty() || IsHostText(host)) return true;
  *problem = "\"" + host +
             "\" in \"Node host\" is not a host binkd can call.\nType it as your node gave it: a "
             "name such as node.example.org or an address, with \":port\" behind it when the "
             "node does not use binkp's port 24554.";
  return false;
}

bool CheckSessionPassword(const std::string& password, std::string* problem) {
  if (IsSessionPasswordText(password)) return true;
  *problem =
      "The session password may hold letters, digits and punctuation, without blanks or "
      "quotes, and must not begin with \"-\".";
  return false;
}

bool CheckMinutes(const std::string& minutes, std::string* problem) {
  BMessage probe;
  probe.AddString(POLL_MINUTES, minutes.c_str());
  if (minutes.empty() || minutes == "0" || PollMinutesOf(probe) > 0) return true;
  *problem = "\"" + minutes +
             "\" in \"Poll every\" is no number of minutes.\nType how often Mobek polls your node "
             "while it runs, from 1 to 10080 (a week), or leave it empty to poll only by "
             "File ▸ Poll.";
  return false;
}
const char* const LOOKUP_HEADING = "Subscribing and looking up:";
// A robot's password stands in a netmail's subject, which holds 72 characters.
const int32 AREAFIX_PASSWORD_CHARS = 72;

void SetSetting(BMessage* settings, const char* key, const char* value) {
  if (settings->HasData(key, B_STRING_TYPE)) {
    settings->ReplaceString(key, value);
  } else {
    settings->RemoveName(key);  // a value of another type would stand in front of the text
    settings->AddString(key, value);
  }
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BPopUpMenu* ChoiceMenu(const char* name, const std::vector<std::string>& labels, const char* marked,
                       BHandler* target) {
  BPopUpMenu* menu = new BPopUpMenu(name);
  bool found = false;
  for (const std::string& label : labels) {
    BMenuItem* item = new BMenuItem(label.c_str(), new BMessage(MSG_SETTING_CHANGED));
    item->SetTarget(target);
    if (!found && label == marked) {
      item->SetMarked(true);
      found = true;
    }
    menu->AddItem(item);
  }
  // A stored name that is no choice (a table removed since) stays as it is until changed.
  if (!found && marked[0] != '\0') {
    BMenuItem* item = new BMenuItem(marked, new BMessage(MSG_SETTING_CHANGED));
    item->SetTarget(target);
    item->SetMarked(true);
    menu->AddItem(item);
  } else if (!found && menu->ItemAt(0) != nullptr) {
    menu->ItemAt(0)->SetMarked(true);
  }
  return menu;
}

}  // namespace

SettingsWin::SettingsWin(SetupAppl* app)
    : BWindow(WINDOW_FRAME, SETUP_TITLE, B_TITLED_WINDOW, B_NOT_V_RESIZABLE | B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE),
      app(app) {
  Lock();

  BMenuBar* menuBar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu",
                                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
  BMenu* fileMenu = new BMenu("File");
  BMenuItem* item = new BMenuItem("Save & Exit", new BMessage(MSG_SAVE_SETTINGS), 'S');
  item->SetTarget(this);
  fileMenu->AddItem(item);
  indexBlocked_.push_back(item);
  item = new BMenuItem("Rebuild index", new BMessage(MSG_REBUILD_INDEX));
  item->SetTarget(this);
  fileMenu->AddItem(item);
  indexBlocked_.push_back(item);
  item = new BMenuItem("About…", new BMessage(B_ABOUT_REQUESTED));
  item->SetTarget(be_app);
  fileMenu->AddItem(item);
  item = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
  item->SetTarget(be_app);
  fileMenu->AddItem(item);
  menuBar->AddItem(fileMenu);
  AddChild(menuBar);

  const BMessage* settings = app->Settings();

  // The label column is as wide as the widest label, so that no label is cut.
  float labelWidth = 0;
  for (const char* label : LABELS) {
    labelWidth = std::max(labelWidth, be_plain_font->StringWidth(label));
  }
  for (const char* label : CONNECTION_LABELS) {
    labelWidth = std::max(labelWidth, be_plain_font->StringWidth(label));
  }
  const float divider = std::ceil(labelWidth) + 5;

  BButton* probe = new BButton(BRect(0, 0, 10, 10), "probe", "Browse…", nullptr);
  float browseWidth, rowHeight;
  probe->GetPreferredSize(&browseWidth, &rowHeight);
  delete probe;
  browseWidth = std::max(browseWidth, 80.0f);

  // Wide enough for the longest path, so that a long home directory is not cut at the start.
  float pathWidth = 0;
  for (const char* key : {AREADIR, INBOUND, OUTBOUND}) {
    pathWidth = std::max(pathWidth, be_plain_font->StringWidth(settings->GetString(key, "")));
  }
  const float frameAllowance = 24;  // the line edit's frame and inner margins
  const float width =
      std::clamp(MARGIN + divider + pathWidth + frameAllowance + SPACING + browseWidth + MARGIN,
                 DEFAULT_WIDTH, MAX_START_WIDTH);
  const float right = width - MARGIN;
  // Sized before the views join, so that those following the right edge are not stretched.
  ResizeTo(width, WINDOW_FRAME.Height());

  BView* background = new BView(BRect(0, MENU_BAR_HEIGHT, width, WINDOW_FRAME.Height()),
                                "background", B_FOLLOW_ALL, B_WILL_DRAW);
  background->SetViewColor(menuBar->ViewColor());
  AddChild(background);

  float y = SPACING;
  float h = 0;  // the preferred height of a text field: every row takes it
  auto place = [&](BView* view, float fieldWidth) {
    if (h == 0) {
      float ignored;
      view->GetPreferredSize(&ignored, &h);
      h = std::max(h, rowHeight);
    }
    view->ResizeTo(fieldWidth, h);
    background->AddChild(view);
  };
  auto textField = [&](BTextControl* field, const char* key, bool path, bool address,
                       float fieldWidth) {
    field->SetDivider(divider);
    place(field, fieldWidth);
    fields.push_back({field, key, path, address});
    y += h + SPACING;
  };
  auto pathField = [&](const char* key, const char* label) {
    PathControl* field =
        new PathControl(BRect(MARGIN, y, right, y + 1), key, label, settings->GetString(key, ""),
                        new BMessage(MSG_SETTING_CHANGED), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                        B_WILL_DRAW | B_NAVIGABLE);
    BMessage* browse = new BMessage(MSG_BROWSE_FOLDER);
    browse->AddString("field", key);
    const std::string buttonName = std::string("browse:") + key;
    BButton* button =
        new BButton(BRect(right - browseWidth, y, right, y + 1), buttonName.c_str(), "Browse…",
                    browse, B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    const float top = y;
    textField(field, key, true, false, right - browseWidth - SPACING - MARGIN);
    button->ResizeTo(browseWidth, h);
    button->MoveTo(right - browseWidth, top);
    background->AddChild(button);
    return field;
  };
  auto plainField = [&](const char* key, const char* label, bool address, float fieldWidth) {
    BTextControl* field = new BTextControl(
        BRect(MARGIN, y, MARGIN + fieldWidth, y + 1), key, label, settings->GetString(key, ""),
        new BMessage(MSG_SETTING_CHANGED),
        fieldWidth >= right - MARGIN ? B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP : B_FOLLOW_LEFT_TOP,
        B_WILL_DRAW | B_NAVIGABLE);
    textField(field, key, false, address, fieldWidth);
    return field;
  };
  auto choiceField = [&](const char* key, const char* label, BPopUpMenu* menu) {
    BMenuField* field =
        new BMenuField(BRect(MARGIN, y, MARGIN + divider + CHOICE_WIDTH, y + 1), key, label, menu,
                       B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
    field->SetDivider(divider);
    place(field, divider + CHOICE_WIDTH);
    choices.push_back({field, key});
    y += h + SPACING;
    return field;
  };

  areaDirCtrl = pathField(AREADIR, LABELS[0]);
  outboundCtrl = pathField(OUTBOUND, LABELS[1]);
  inboundCtrl = pathField(INBOUND, LABELS[2]);
  // A settings file from before the choice existed was written for flat outbounds.
  outboundStyleField =
      choiceField(OUTBOUND_STYLE, LABELS[3],
                  ChoiceMenu(LABELS[3], {OUTBOUND_STYLE_FLAT, OUTBOUND_STYLE_BINKLEY},
                             settings->GetString(OUTBOUND_STYLE, OUTBOUND_STYLE_FLAT), this));
  originCtrl = plainField(ORIGIN, LABELS[4], false, right - MARGIN);
  passwordCtrl = plainField(PASSWORD, LABELS[5], false, divider + PASSWORD_WIDTH);
  // A longer password is refused when saved, with the reason; cutting it as it is typed would
  // send the node another password than the user believes.
  passwordCtrl->HideTyping(true);

  BStringView* heading = new BStringView(BRect(MARGIN, y, right, y + h), "defaults",
                                         DEFAULTS_HEADING, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  background->AddChild(heading);
  y += h + SPACING;

  yourNameCtrl = plainField(DEFAULT_YOURNAME, LABELS[6], false, right - MARGIN);
  yourFidoCtrl = plainField(DEFAULT_YOURFIDO, LABELS[7], true, right - MARGIN);
  exportToCtrl = plainField(DEFAULT_EXPORTTO, LABELS[8], true, right - MARGIN);
  std::vector<std::string> sets = {""};  // no default: each area's own, else the exporter's
  for (const std::string& name : CharSet::InstalledNames()) sets.push_back(name);
  charSetField =
      choiceField(DEFAULT_CHARSET, LABELS[9],
                  ChoiceMenu(LABELS[9], sets, settings->GetString(DEFAULT_CHARSET, ""), this));

  // The node binkd calls: saving writes binkd.conf in the program folder from these.
  BStringView* connectionHeading =
      new BStringView(BRect(MARGIN, y, right, y + h), "connection", CONNECTION_HEADING,
                      B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  background->AddChild(connectionHeading);
  y += h + SPACING;
  nodeFidoCtrl = plainField(NODE_FIDO, CONNECTION_LABELS[0], true, right - MARGIN);
  nodeHostCtrl = plainField(NODE_HOST, CONNECTION_LABELS[1], false, right - MARGIN);
  fields.back().check = CheckHost;
  sessionPasswordCtrl =
      plainField(SESSION_PASSWORD, CONNECTION_LABELS[2], false, divider + PASSWORD_WIDTH);
  sessionPasswordCtrl->HideTyping(true);
  sessionPasswordCtrl->SetMaxChars(static_cast<int32>(kMaxSessionPassword));
  fields.back().check = CheckSessionPassword;
  const float minutesTop = y;
  pollMinutesCtrl = plainField(POLL_MINUTES, CONNECTION_LABELS[3], false, divider + MINUTES_WIDTH);
  fields.back().check = CheckMinutes;
  BStringView* unit = new BStringView(
      BRect(MARGIN + divider + MINUTES_WIDTH + SPACING, minutesTop, right, minutesTop + h),
      "pollUnit", POLL_UNIT, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  background->AddChild(unit);

  // The node's AreaFix robot and the lists the message window looks names and addresses up in.
  BStringView* lookupHeading = new BStringView(BRect(MARGIN, y, right, y + h), "lookup",
                                               LOOKUP_HEADING, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  background->AddChild(lookupHeading);
  y += h + SPACING;
  areafixPasswordCtrl = plainField(AREAFIX_PASSWORD, LABELS[10], false, divider + PASSWORD_WIDTH);
  areafixPasswordCtrl->HideTyping(true);
  areafixPasswordCtrl->SetMaxChars(AREAFIX_PASSWORD_CHARS);
  auto fileField = [&](const char* key, const char* label) {
    PathControl* field =
        new PathControl(BRect(MARGIN, y, right, y + 1), key, label, settings->GetString(key, ""),
                        new BMessage(MSG_SETTING_CHANGED), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                        B_WILL_DRAW | B_NAVIGABLE);
    textField(field, key, true, false, right - MARGIN);
    return field;
  };
  fileField(NODELIST_FILE, LABELS[11]);
  fileField(POINTLIST_FILE, LABELS[12]);

  zoneOutbounds_ = std::make_unique<ZoneOutboundsGroup>(
      ZoneOutboundsGroup::Geometry{background, MARGIN, divider, right, h, browseWidth, SPACING},
      *settings, &y);

  y += SPACING;
  BButton* save =
      new BButton(BRect(MARGIN, y, MARGIN + 100, y + 1), "save", "Save & Exit",
                  new BMessage(MSG_SAVE_SETTINGS), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  BButton* cancel = new BButton(BRect(right - 100, y, right, y + 1), "cancel", "Cancel & Exit",
                                new BMessage(MSG_CANCEL_SETTINGS), B_FOLLOW_RIGHT | B_FOLLOW_TOP,
                                B_WILL_DRAW | B_NAVIGABLE);
  float buttonWidth, buttonHeight;
  save->GetPreferredSize(&buttonWidth, &buttonHeight);
  save->ResizeTo(std::max(100.0f, buttonWidth), buttonHeight);
  cancel->GetPreferredSize(&buttonWidth, &buttonHeight);
  buttonWidth = std::max(100.0f, buttonWidth);
  cancel->ResizeTo(buttonWidth, buttonHeight);
  cancel->MoveTo(right - buttonWidth, y);
  background->AddChild(save);
  background->AddChild(cancel);
  SetDefaultButton(save);
  saveButton_ = save;
  // Between the buttons: how far the export index has got while it is built.
  const float statusLeft = MARGIN + std::max(100.0f, save->Bounds().Width()) + SPACING * 2;
  indexStatus_ = new BStringView(BRect(statusLeft, y, right - buttonWidth - SPACING * 2, y + h),
                                 "indexStatus", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  indexStatus_->SetAlignment(B_ALIGN_CENTER);
  background->AddChild(indexStatus_);
  y += buttonHeight + SPACING;

  ResizeTo(width, y + MENU_BAR_HEIGHT);
  SetSizeLimits(MIN_WIDTH, 32768, y + MENU_BAR_HEIGHT, y + MENU_BAR_HEIGHT);
  Unlock();
  Show();
}

struct SettingsWin::IndexJobState {
  bool forSave;  // the save waits for it: it finishes when the job ends
  bool quitAfterwards = false;
  Worker::StopFlag stop;
};

SettingsWin::~SettingsWin() = default;

void SettingsWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_SETTING_CHANGED:
      app->SetUnsaved(true);
      zoneOutbounds_->ShowHomeZone(yourFidoCtrl->Text());
      break;
    case MSG_CANCEL_SETTINGS:
      discarding = true;
      app->SetUnsaved(false);
      if (indexJob_ != nullptr) {
        StopIndexJobAndQuit();
      } else {
        be_app->PostMessage(B_QUIT_REQUESTED);
      }
      break;
    case MSG_SAVE_SETTINGS:
      if (indexJob_ != nullptr) break;
      if (Save() == B_OK) be_app->PostMessage(B_QUIT_REQUESTED);
      break;
    case MSG_REBUILD_INDEX:
      if (indexJob_ == nullptr) RebuildIndex();
      break;
    case MSG_INDEX_PROGRESS: {
      int64 entries = 0;
      if (indexJob_ != nullptr && message->FindInt64("entries", &entries) == B_OK)
        indexStatus_->SetText(ExportIndexProgressText(entries).c_str());
      break;
    }
    case MSG_INDEX_DONE:
      IndexJobDone(message);
      break;
    case MSG_BROWSE_FOLDER:
      OpenFolderPanel(message->GetString("field", ""));
      break;
    case MSG_FOLDER_CHOSEN:
      FolderChosen(message);
      break;
    default:
      BWindow::MessageReceived(message);
      break;
  }
}

void SettingsWin::DispatchMessage(BMessage* message, BHandler* target) {
  if (message->what == B_KEY_DOWN &&
      message->GetString("bytes", "") == std::string(1, static_cast<char>(B_ESCAPE)) &&
      (message->GetInt32("modifiers", 0) & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
    PostMessage(MSG_CANCEL_SETTINGS);
    return;
  }
  BWindow::DispatchMessage(message, target);
}

bool SettingsWin::QuitRequested() {
  // The job's worker ends before the program does; the quit comes again once it has. A save
  // that waits for its index goes on; a rebuild asked for from the menu stops.
  if (indexJob_ != nullptr) {
    if (indexJob_->forSave) {
      indexJob_->quitAfterwards = true;
    } else {
      StopIndexJobAndQuit();
    }
    return false;
  }
  if (!discarding && (app->IsUnsaved() || FieldsDiffer())) {
    BAlert* alert = new BAlert(SETUP_TITLE, "Changes not saved. Save settings first?",
                               "Save & exit", "Exit", "Cancel", B_WIDTH_AS_USUAL, B_INFO_ALERT);
    switch (alert->Go()) {
      case 0: {
        // A failed save has told the user so; closing now would lose what they asked to keep.
        const status_t saved = Save();
        if (saved == B_WOULD_BLOCK) indexJob_->quitAfterwards = true;
        if (saved != B_OK) return false;
        break;
      }
      case 1:
        break;
      default:
        return false;
    }
  }
  // The folder panel's window would refuse the application's quit while its panel lives.
  folderPanel_.reset();
  // Asked by the application, which is quitting already, the window need not ask it again;
  // closed by the user, it ends the program.
  BMessage* current = CurrentMessage();
  if (current != nullptr && current->what == B_QUIT_REQUESTED)
    be_app->PostMessage(B_QUIT_REQUESTED);
  return true;
}

status_t SettingsWin::Save() {
  std::vector<std::string> texts;
  for (const Field& field : fields) {
    std::string text;
    if (!StoredText(field, &text, true)) {
      field.control->MakeFocus(true);
      return B_BAD_VALUE;
    }
    texts.push_back(text);
  }
  // The packet holds the password's bytes as they are: more would be cut off on the way, and
  // the node would see another password than the user typed.
  if (std::strlen(passwordCtrl->Text()) > PASSWORD_BYTES) {
    ShowSetupAlert(
        "The package password is too long: a packet holds 8 characters of it (a character "
        "outside plain ASCII takes two or more of them).\nType a shorter password.");
    passwordCtrl->MakeFocus(true);
    return B_BAD_VALUE;
  }
  if (!ConnectionFitsStyle()) {
    outboundStyleField->MakeFocus(true);
    return B_BAD_VALUE;
  }
  std::vector<ZoneOutbound> outbounds;
  if (!zoneOutbounds_->StoredOutbounds(&outbounds, true)) return B_BAD_VALUE;
  BMessage* settings = app->Settings();
  for (size_t i = 0; i < fields.size(); ++i) {
    // The field shows what is kept: the expanded path, the address in its text form.
    if (texts[i] != fields[i].control->Text()) fields[i].control->SetText(texts[i].c_str());
    SetSetting(settings, fields[i].key, texts[i].c_str());
  }
  for (const Choice& choice : choices) {
    BMenuItem* marked = choice.field->Menu()->FindMarked();
    SetSetting(settings, choice.key, marked != nullptr ? marked->Label() : "");
  }
  WriteZoneOutbounds(outbounds, settings);
  Worker::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  const status_t status = app->Save(BMessenger(this), stop);
  if (status == B_WOULD_BLOCK) IndexJobStarted(true, std::move(stop));
  return status;
}

void SettingsWin::IndexJobStarted(bool forSave, Worker::StopFlag stop) {
  indexJob_ = std::make_unique<IndexJobState>();
  indexJob_->forSave = forSave;
  indexJob_->stop = std::move(stop);
  indexStatus_->SetText(ExportIndexProgressText(0).c_str());
  saveButton_->SetEnabled(false);
  for (BMenuItem* item : indexBlocked_) item->SetEnabled(false);
}

void SettingsWin::RebuildIndex() {
  // The folder the field names now, typed or not yet saved.
  const std::string mailDir = ExpandHome(areaDirCtrl->Text());
  if (mailDir.empty() || mailDir[0] != '/' || !IsDirectory(mailDir)) {
    ShowSetupAlert("Area directory doesn't exist, please check.");
    return;
  }
  Worker::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  if (StartExportIndexJob(IndexJob::kRebuild, mailDir, BMessenger(this), stop) != B_OK) return;
  IndexJobStarted(false, std::move(stop));
}

void SettingsWin::StopIndexJobAndQuit() {
  if (indexJob_->stop != nullptr) indexJob_->stop->store(true);
  indexJob_->quitAfterwards = true;
}

void SettingsWin::IndexJobDone(BMessage* message) {
  if (indexJob_ == nullptr) return;
  const std::unique_ptr<IndexJobState> job = std::move(indexJob_);
  const status_t status = message->GetInt32("status", B_ERROR);
  indexStatus_->SetText("");
  saveButton_->SetEnabled(true);
  for (BMenuItem* item : indexBlocked_) item->SetEnabled(true);
  // "Cancel & Exit" during the save's job stopped it: the saved file stays, nothing more is
  // done, and the index is built when it is next needed.
  if (job->forSave && !discarding) {
    app->IndexBuilt(status);
    be_app->PostMessage(B_QUIT_REQUESTED);
    return;
  }
  if (job->quitAfterwards || job->forSave) {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return;
  }
  char text[256];
  if (status == B_OK) {
    std::snprintf(text, sizeof text,
                  "The export index was made anew from the messages.\n%d messages wait for "
                  "export.",
                  static_cast<int>(message->GetInt32("flagged", 0)));
  } else if (status == B_IS_A_DIRECTORY) {
    std::snprintf(text, sizeof text,
                  "Unable to rebuild the index: a folder named \".mobek-index\" with files in "
                  "it is in its place.\nMove it away and try again.");
  } else {
    std::snprintf(text, sizeof text,
                  "Unable to rebuild the index (%s).\nYou won't be able to export messages.",
                  strerror_status(status));
  }
  ShowSetupAlert(text);
}

bool SettingsWin::StoredText(const Field& field, std::string* text, bool tell) const {
  const char* typed = field.control->Text();
  if (field.path) {
    *text = ExpandHome(typed);
  } else if (field.address) {
    FidoAddr address;
    if (!ReadAddressText(typed, &address)) {
      if (tell) {
        ShowSetupAlert(NotAnAddressText(typed, field.control->Label()).c_str());
      }
      return false;
    }
    *text = address.ToText().c_str();
  } else {
    *text = typed;
  }
  std::string problem;
  if (field.check != nullptr && !field.check(*text, &problem)) {
    if (tell) ShowSetupAlert(problem.c_str());
    return false;
  }
  return true;
}

bool SettingsWin::ConnectionFitsStyle() const {
  const bool connected = nodeHostCtrl->Text()[0] != '\0' || nodeFidoCtrl->Text()[0] != '\0';
  BMenuItem* style = outboundStyleField->Menu()->FindMarked();
  if (!connected || style == nullptr || std::strcmp(style->Label(), OUTBOUND_STYLE_BINKLEY) == 0)
    return true;
  ShowSetupAlert(
      "binkd reads the Binkley outbound only: choose \"Binkley\" as the \"Outbound style\" to "
      "poll your node with binkd, or leave \"Node address\" and \"Node host\" empty.");
  return false;
}

bool SettingsWin::FieldsDiffer() const {
  const BMessage* settings = app->Settings();
  for (const Field& field : fields) {
    std::string text;
    if (!StoredText(field, &text, false)) return true;
    std::string stored = settings->GetString(field.key, "");
    if (field.address) {
      FidoAddr address;
      if (ReadAddressText(stored.c_str(), &address)) stored = address.ToText().c_str();
    }
    if (text != stored) return true;
  }
  return zoneOutbounds_->Differs(*settings);
}

PathControl* SettingsWin::PathField(const char* key) const {
  for (const Field& field : fields) {
    if (field.path && std::strcmp(field.key, key) == 0)
      return static_cast<PathControl*>(field.control);
  }
  return zoneOutbounds_->PathField(key);
}

void SettingsWin::OpenFolderPanel(const char* key) {
  PathControl* field = PathField(key);
  if (field == nullptr) return;
  BMessage chosen(MSG_FOLDER_CHOSEN);
  chosen.AddString("field", key);
  if (folderPanel_ == nullptr) {
    BMessenger self(this);
    folderPanel_ = std::make_unique<BFilePanel>(B_OPEN_PANEL, &self, nullptr, B_DIRECTORY_NODE,
                                                false, &chosen);
    folderPanel_->SetButtonLabel(B_DEFAULT_BUTTON, "Choose");
  } else {
    folderPanel_->SetMessage(&chosen);
  }
  // The panel opens on the folder the field names, or the nearest one above it that exists.
  std::string start = ExpandHome(field->Text());
  while (!start.empty() && !IsDirectory(start)) {
    const std::string::size_type slash = start.rfind('/');
    start = slash == std::string::npos || slash == 0 ? std::string() : start.substr(0, slash);
  }
  if (start.empty()) {
    folderPanel_->SetPanelDirectory(static_cast<const entry_ref*>(nullptr));
  } else {
    folderPanel_->SetPanelDirectory(start.c_str());
  }
  BWindow* panelWindow = folderPanel_->Window();
  if (panelWindow != nullptr && panelWindow->Lock()) {
    std::string title = std::string(SETUP_TITLE) + ": " + field->Label();
    panelWindow->SetTitle(title.c_str());
    panelWindow->Unlock();
  }
  folderPanel_->Show();
}

void SettingsWin::FolderChosen(BMessage* message) {
  PathControl* field = PathField(message->GetString("field", ""));
  entry_ref ref;
  if (field != nullptr && message->FindRef("refs", &ref) == B_OK) field->TakeRef(ref);
}
