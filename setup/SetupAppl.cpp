#include "SetupAppl.h"

#include <string>

#include "DesktopFiles.h"
#include "ExportIndexJob.h"
#include "SettingsWin.h"
#include "app/Errors.h"
#include "interface/Alert.h"
#include "packets/BinkdConfig.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/Path.h"
#include "store/AttrNames.h"
#include "store/Settings.h"

const char* const SETUP_SIGNATURE = "application/x-Varnok-SetupMobek";
const char* const READER_SIGNATURE = "application/x-Varnok-Mobek";
const char* const SETUP_VERSION = "1.1.0";
const char* const SETUP_TITLE = "Mobek Setup";
const char* const NO_INDEX_TEXT =
    "Unable to create the index\nYou won't be able to export messages.";

namespace {

// The message attributes that a file browser shows as columns of a message file, and lets the
// user edit there.
struct AttrColumn {
  const char* publicName;
  const char* const* name;
};

const AttrColumn MESSAGE_COLUMNS[] = {
    {"To", &TO},
    {"From", &FROM},
    {"Subject", &SUBJECT},
};

constexpr int32 COLUMN_WIDTH = 150;
constexpr int32 ALIGN_LEFT = 0;

void AddDefaultPath(BMessage* settings, const char* key, const BDirectory& dir, const char* leaf) {
  BPath path(&dir, leaf, true);
  settings->AddString(key, path.Path() != nullptr ? path.Path() : "");
}

}  // namespace

void ShowSetupAlert(const char* text) {
  BAlert* alert =
      new BAlert(SETUP_TITLE, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
  alert->Go();
}

SetupAppl::SetupAppl() : BApplication(SETUP_SIGNATURE) {
  std::string programDir;
  if (GetProgramDirectory(&programDir) == B_OK) appDir.SetTo(programDir.c_str());

  BFile file(&appDir, SETTINGS_FILE_NAME, B_READ_ONLY);
  if (file.InitCheck() == B_OK) {
    file.Unset();
    // A damaged file counts as one without keys: the user fills in the fields again.
    LoadSettings(appDir.Path(), &settings);
  } else {
    settings.AddString(ORIGIN, "No Origin specified");
    AddDefaultPath(&settings, AREADIR, appDir, "Areas");
    AddDefaultPath(&settings, INBOUND, appDir, "Inbound");
    AddDefaultPath(&settings, OUTBOUND, appDir, "Outbound");
    // binkd, the mailer a new point most likely runs, reads this layout.
    settings.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
    unsaved = true;
  }
  if (!settings.HasData(PASSWORD, B_STRING_TYPE)) {
    settings.RemoveName(PASSWORD);  // a value of another type would hide the text added here
    settings.AddString(PASSWORD, "");
  }
}

void SetupAppl::ReadyToRun() {
  new SettingsWin(this);
}

void SetupAppl::AboutRequested() {
  std::string text = std::string("SetupMobek ") + SETUP_VERSION +
                     "\n\nSets up the FidoNet point mail reader Mobek: its mail folders, the "
                     "outbound style, the origin line, the packet password and the point's "
                     "defaults for areas.";
  ShowSetupAlert(text.c_str());
}

status_t SetupAppl::Save(const BMessenger& window, const Worker::StopFlag& stop) {
  if (appDir.Path() == nullptr || SaveSettings(appDir.Path(), settings) != B_OK) {
    ShowSetupAlert("Unable to save settings to file.");
    return B_FILE_ERROR;
  }
  WriteBinkdConfig();
  std::string mailDir;
  // Walking a large store takes seconds: only an index that is missing or out of date is
  // built, and then on a worker, while the window shows how far it got.
  if (ExportIndexPlace(&mailDir) && ExportIndexNeedsBuilding(mailDir)) {
    if (StartExportIndexJob(IndexJob::kMakeOrRefresh, mailDir, window, stop) == B_OK)
      return B_WOULD_BLOCK;
    ShowSetupAlert(NO_INDEX_TEXT);
  }
  FinishSave();
  return B_OK;
}

void SetupAppl::WriteBinkdConfig() {
  if (!WantsConnection(settings)) return;
  const PointConnection connection = ConnectionFromSettings(settings, appDir.Path());
  std::string problem;
  if (CheckConnection(connection, &problem) != B_OK) {
    ShowSetupAlert(("binkd.conf was not written: " + problem).c_str());
    return;
  }
  const std::string path = connection.programDir + "/" + kBinkdConfName;
  bool replace = false;
  if (StateOfBinkdConf(path) == BinkdConfState::kSomeoneElses) {
    // A file of the user's own is theirs to give up.
    const std::string question =
        "There is a binkd.conf in " + connection.programDir +
        " that Mobek Setup did not write.\nReplace it with one for your node? Yours is kept as "
        "binkd.conf.old.";
    BAlert* alert = new BAlert(SETUP_TITLE, question.c_str(), "Replace", "Keep mine", nullptr,
                               B_WIDTH_AS_USUAL, B_INFO_ALERT);
    if (alert->Go() != 0) return;
    replace = true;
  }
  const status_t status = WriteBinkdConf(connection, replace);
  if (status != B_OK) {
    const std::string text = "Unable to write binkd.conf in " + connection.programDir + " (" +
                             strerror_status(status) + ").\nPoll will not work until it is.";
    ShowSetupAlert(text.c_str());
  }
}

void SetupAppl::IndexBuilt(status_t status) {
  // An index that is there already is no error; any other failure leaves the exporter without
  // its query, which the user must hear about rather than read "ready" alone.
  if (status != B_OK) ShowSetupAlert(NO_INDEX_TEXT);
  FinishSave();
}

void SetupAppl::FinishSave() {
  // The desktop entries go first, so that the type's preferred application names an entry that
  // is there. They are a convenience: without them both programs still work, so a failure is
  // not worth an alert.
  InstallDesktopEntries(appDir.Path(), BMimeType::DataDirectory().c_str());
  RegisterMessageType();
  ShowSetupAlert("Mobek is now ready for use.");
  unsaved = false;
}

bool SetupAppl::ExportIndexPlace(std::string* mailDir) {
  const char* areaDir = settings.GetString(AREADIR, "");
  // A relative path would name a different folder for every program started from a different
  // working directory, so it names no mail directory at all.
  BEntry entry;
  if (areaDir[0] == '/') entry.SetTo(areaDir);
  if (entry.InitCheck() != B_OK) {
    ShowSetupAlert("Area directory doesn't exist, please check.");
    return false;
  }
  // The entry may be a link to the mail directory; the index belongs to the tree that the
  // reader opens, so the directory is opened through the link.
  BDirectory dir(areaDir);
  if (!entry.Exists() || dir.InitCheck() != B_OK || dir.Path() == nullptr) {
    ShowSetupAlert(NO_INDEX_TEXT);
    return false;
  }
  *mailDir = dir.Path();
  return true;
}

void SetupAppl::RegisterMessageType() {
  BMimeType type(FIDO_MSG_TYPE);
  if (type.Install() != B_OK) {
    ShowSetupAlert("Failed to install text/Fido-msg mime-type.");
    return;
  }
  type.SetPreferredApp(READER_SIGNATURE);
  type.SetShortDescription("Fido message");
  BMessage info;
  for (const AttrColumn& column : MESSAGE_COLUMNS) {
    info.AddString("attr:public_name", column.publicName);
    info.AddString("attr:name", *column.name);
    info.AddInt32("attr:type", static_cast<int32>(B_STRING_TYPE));
    info.AddInt32("attr:width", COLUMN_WIDTH);
    info.AddInt32("attr:alignment", ALIGN_LEFT);
    info.AddBool("attr:editable", true);
    info.AddBool("attr:viewable", true);
    info.AddBool("attr:extra", false);
  }
  type.SetAttrInfo(&info);
  // Without these a file manager takes a message file for plain text and opens an editor.
  SetMessageFileRules(&type);
}
