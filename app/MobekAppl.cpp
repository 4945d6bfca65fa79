#include "app/MobekAppl.h"

#include <string>
#include <utility>
#include <vector>

#include "app/AppDefs.h"
#include "interface/Alert.h"
#include "interface/Window.h"
#include "lists/AreaWin.h"
#include "lists/MsgListWin.h"
#include "maint/MaintWin.h"
#include "msgwin/MsgWin.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "storage/Directory.h"
#include "store/MailStore.h"
#include "store/Settings.h"

const char* const APP_SIGNATURE = "application/x-Varnok-Mobek";
const char* const APP_VERSION = "1.2.0";
const char* const APP_TITLE = "Mobek";

namespace {

// Every name the reader's windows archive under; the configuration keys are the setup tool's.
const char* const WINDOW_ENTRY_NAMES[] = {MSGWIN_RECT, MSGWIN_REF, AREAWIN_RECT, AREAWIN_REF,
                                          AREAWIN_POS};

void ClearWindowEntries(BMessage* settings) {
  MsgWin::ClearArchive(settings);
  MsgListWin::ClearArchive(settings);
  RemoveWindowEntries(settings, WINDOW_ENTRY_NAMES,
                      static_cast<int32>(sizeof WINDOW_ENTRY_NAMES / sizeof WINDOW_ENTRY_NAMES[0]));
}

// The program's one mail directory. It is opened once per application and never freed: workers
// that outlive the application's end may still look areas up in it.
BDirectory* OpenMailDir(const char* path) {
  static BDirectory* const directory = new BDirectory();
  // A relative path would name a different folder for every working directory.
  if (path[0] == '/')
    directory->SetTo(path);
  else
    directory->Unset();
  return directory;
}

MobekAppl::ForwardHook gForwardHook;

// The reader's windows as messengers, in window order, so that a window closing while the
// application waits in an alert is passed over instead of touched.
std::vector<BMessenger> WindowMessengers() {
  std::vector<BMessenger> windows;
  for (int32 i = 0; BLooper* window = be_app->WindowAt(i); ++i) windows.emplace_back(window);
  return windows;
}

}  // namespace

void ShowReaderAlert(const char* text) {
  BAlert* alert =
      new BAlert(APP_TITLE, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
  alert->Go();
}

MobekAppl::MobekAppl() : BApplication(APP_SIGNATURE) {
  if (GetProgramDirectory(&programDir_) == B_OK) LoadSettings(programDir_.c_str(), &settings);
  MailDir = OpenMailDir(settings.GetString(AREADIR, ""));
  mailDirOpen_ = MailDir->InitCheck() == B_OK;
  // Every window kind asks to quit when it closes as the last one; this covers the kit's own
  // closing of windows as well.
  SetQuitOnLastWindow(true);
}

MobekAppl::~MobekAppl() = default;

void MobekAppl::ReadyToRun() {
  if (!mailDirOpen_) {
    const char* areaDir = settings.GetString(AREADIR, "");
    std::string text = "No mail-areas directory\n(";
    text += areaDir[0] != '\0' ? areaDir : "none set up yet: start SetupMobek";
    text += ")";
    ShowReaderAlert(text.c_str());
    PostMessage(B_QUIT_REQUESTED);
    return;
  }
  MsgWin* first = MsgWin::Instantiate(&settings);
  MsgListWin::Instantiate(&settings);
  ClearWindowEntries(&settings);
  if (first != nullptr) {
    msgWin = first;
    msgWinTarget_ = {first, BMessenger(first)};
  }
  CurrentMsgWin();
}

MsgWin* MobekAppl::CurrentMsgWin() {
  ForgetClosedWindows();
  if (msgWin == nullptr) {
    msgWin = new MsgWin(nullptr, nullptr);
    msgWinTarget_ = {msgWin, BMessenger(msgWin)};
  }
  return msgWin;
}

void MobekAppl::ForgetClosedWindows() {
  auto check = [](auto*& window, WindowTarget& target) {
    if (window == nullptr) return;
    // A reference set by someone else names a window that is open now.
    if (window != target.window) target = {window, BMessenger(window)};
    if (!target.messenger.IsValid()) window = nullptr;
  };
  check(msgWin, msgWinTarget_);
  check(areaWin, areaWinTarget_);
  check(maintWin, maintWinTarget_);
}

void MobekAppl::MessageReceived(BMessage* message) {
  switch (message->what) {
    case 'AEXP':
    case 'AIMP': {
      // Read afresh, so that folders or a password saved with the setup tool while the reader
      // runs are used by this run.
      BMessage current;
      if (LoadSettings(programDir_.c_str(), &current) == B_OK) {
        ClearWindowEntries(&current);
        settings = current;
      }
      if (message->what == 'AEXP')
        new Exporter(settings);
      else
        new Importer(settings);
      break;
    }
    case 'AMLW':
      new MsgListWin(nullptr, nullptr);
      break;
    case 'AMNT':
      ForgetClosedWindows();
      if (maintWin != nullptr) {
        maintWin->Activate(true);
      } else {
        maintWin = new MaintWin();
        maintWinTarget_ = {maintWin, BMessenger(maintWin)};
      }
      break;
    case 'ARWN':
      ForgetClosedWindows();
      if (areaWin != nullptr) {
        areaWin->Activate(true);
      } else {
        areaWin = new AreaWin();
        areaWinTarget_ = {areaWin, BMessenger(areaWin)};
      }
      break;
    case 'AMWN': {
      ForgetClosedWindows();
      MsgWin* window = new MsgWin(nullptr, nullptr);
      if (msgWin == nullptr) {
        msgWin = window;
        msgWinTarget_ = {window, BMessenger(window)};
      }
      break;
    }
    case 'ARMS':
    case 'AWRT':
      ForwardToMsgWin(message);
      break;
    case 'ANXW':
      ActivateNextWindow();
      break;
    case QuitQuestions::kAnswer: {
      bool agreed = false;
      if (quitQuestions_.Answer(message, &agreed) && agreed) {
        quitAgreed_ = true;
        PostMessage(B_QUIT_REQUESTED);
      }
      break;
    }
    case 'mchg':
    case 'mdel':
      // The store's notices are for windows; a window that has no use for one passes it on.
      break;
    default:
      message->PrintToStream();
  }
}

void MobekAppl::RefsReceived(BMessage* message) {
  ForwardToMsgWin(message);
}

void MobekAppl::ForwardToMsgWin(const BMessage* message) {
  MsgWin* window = CurrentMsgWin();
  if (gForwardHook) gForwardHook(window, *message);
  window->PostMessage(message);
}

void MobekAppl::SetForwardHookForTesting(ForwardHook hook) {
  gForwardHook = std::move(hook);
}

void MobekAppl::ActivateNextWindow() {
  std::vector<BWindow*> windows;
  int32 active = -1;
  for (int32 i = 0; BLooper* looper = WindowAt(i); ++i) {
    auto* window = dynamic_cast<BWindow*>(looper);
    if (window == nullptr || window->IsHidden()) continue;
    if (window->IsActive()) active = static_cast<int32>(windows.size());
    windows.push_back(window);
  }
  if (active < 0) return;
  windows[(static_cast<size_t>(active) + 1) % windows.size()]->Activate(true);
}

bool MobekAppl::QuitRequested() {
  if (!mailDirOpen_) return true;  // nothing of this run to keep; the old entries stay
  // Asked already: a further request waits for the answers.
  if (quitQuestions_.Running()) return false;
  if (!quitAgreed_) {
    // An unsent message is the user's work: each editing window asks before anything is lost.
    std::vector<QuitQuestions::Question> questions;
    for (const BMessenger& target : WindowMessengers()) {
      if (!target.LockTarget()) continue;
      BLooper* looper = nullptr;
      target.Target(&looper);
      if (auto* window = dynamic_cast<MsgWin*>(looper); window != nullptr && window->IsEditing())
        questions.push_back({target, [window] { return window->IsSaved(); }});
      looper->Unlock();
    }
    if (!questions.empty() && quitQuestions_.Start(std::move(questions), BMessenger(this)))
      return false;
  }
  quitAgreed_ = false;
  SaveWindowStates();
  return true;
}

void MobekAppl::SaveWindowStates() {
  // The file as it is now, not as it was at start: the setup tool may have saved meanwhile.
  BMessage current;
  if (programDir_.empty()) return;
  if (LoadSettings(programDir_.c_str(), &current) != B_OK) current = settings;
  ClearWindowEntries(&current);
  for (const BMessenger& target : WindowMessengers()) {
    if (!target.LockTarget()) continue;
    BLooper* looper = nullptr;
    target.Target(&looper);
    if (auto* window = dynamic_cast<MsgWin*>(looper))
      window->Archive(&current, true);
    else if (auto* list = dynamic_cast<MsgListWin*>(looper))
      list->Archive(&current, true);
    looper->Unlock();
  }
  // A settings file that cannot be written loses only this run's window states.
  SaveSettings(programDir_.c_str(), current);
}

void MobekAppl::AboutRequested() {
  std::string text = std::string("Mobek ") + APP_VERSION +
                     "\n\nA FidoNet point mail reader and writer: imports the mail your "
                     "mailer brings, shows it by area and exports what you write.\n\n"
                     "SetupMobek, beside this program, sets up its folders.";
  ShowReaderAlert(text.c_str());
}

MobekAppl* MobekAppl::Running() {
  return dynamic_cast<MobekAppl*>(be_app);
}

void MobekAppl::ForgetWindow(BWindow* window) {
  MobekAppl* app = Running();
  if (app == nullptr) return;
  app->Lock();
  if (app->msgWin == window) app->msgWin = nullptr;
  if (app->areaWin == window) app->areaWin = nullptr;
  if (app->maintWin == window) app->maintWin = nullptr;
  app->Unlock();
}

void MobekAppl::EndIfLastWindow(BWindow* window) {
  BMessage* current = window->CurrentMessage();
  if (be_app != nullptr && be_app->CountWindows() == 1 && current != nullptr &&
      current->what == B_QUIT_REQUESTED)
    be_app->PostMessage(B_QUIT_REQUESTED);
}

AreaDefaults MobekAppl::CurrentAreaDefaults() {
  MobekAppl* app = Running();
  if (app == nullptr) return AreaDefaults();
  return ReadAreaDefaults(app->settings);
}
