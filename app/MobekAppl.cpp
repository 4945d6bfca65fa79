#include "app/MobekAppl.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDefs.h"
#include "app/ExchangeRunner.h"
#include "app/ReaderSettings.h"
#include "app/Worker.h"
#include "areafix/AreaFixSending.h"
#include "interface/Window.h"
#include "lists/AreaChooser.h"
#include "lists/AreaWin.h"
#include "lists/MsgListWin.h"
#include "lists/SearchWin.h"
#include "maint/MaintWin.h"
#include "msgwin/MsgWin.h"
#include "nodelist/NodelistCompiler.h"
#include "nodelist/NodelistIndex.h"
#include "packets/ProgramName.h"
#include "shell/ReaderAlert.h"
#include "shell/ReaderProtocol.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/AreaOrder.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "subs/SubscriptionsWin.h"

const char* const APP_SIGNATURE = "application/x-Varnok-Mobek";

namespace {

// The program's one mail directory, never freed: workers that outlive the application's end may
// still look areas up in it.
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

// The windows in window order, as messengers, so a window that closes while the application
// waits in an alert is passed over instead of touched.
std::vector<BMessenger> WindowMessengers() {
  std::vector<BMessenger> windows;
  for (int32 i = 0; BLooper* window = be_app->WindowAt(i); ++i) windows.emplace_back(window);
  return windows;
}

// A compile of the nodelist has ended (UpdateNodelist).
constexpr uint32 kNodelistDone = 'ANLD';

bool WantsDefaults(WindowKind kind) {
  return kind == WindowKind::kMessage || kind == WindowKind::kMessageList ||
         kind == WindowKind::kSubscriptions;
}

}  // namespace

MobekAppl::MobekAppl() : BApplication(APP_SIGNATURE), schedule_(BMessenger(this)) {
  if (GetProgramDirectory(&programDir_) == B_OK) LoadSettings(programDir_.c_str(), &settings);
  exchange_ = std::make_unique<ExchangeRunner>(programDir_);
  AddHandler(exchange_.get());
  MailDir = OpenMailDir(settings.GetString(AREADIR, ""));
  mailDirOpen_ = MailDir->InitCheck() == B_OK;
  defaults_ = ReadAreaDefaults(settings);
  // The run ends when the last window's closing notice comes (WindowNotice): no queue refuses
  // it, so the kit's own quit after the last window is not needed as well.
}

MobekAppl::~MobekAppl() {
  // A run still at work ends cleanly on its own; main waits for it once the windows are gone.
  exchange_->Stop();
  RemoveHandler(exchange_.get());
}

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
  // The counts and the search index catch up with the files while the windows come up.
  MailCatalog::Start();
  MsgWin* first = MsgWin::Instantiate(&settings, defaults_);
  MsgListWin::Instantiate(&settings, defaults_);
  ClearWindowEntries(&settings);
  if (first != nullptr) msgWin_ = BMessenger(nullptr, first);
  CurrentMsgWin();
  schedule_.Configure(settings);
  UpdateNodelist();
}

BMessenger MobekAppl::CurrentMsgWin() {
  if (!msgWin_.IsValid()) msgWin_ = BMessenger(nullptr, new MsgWin(nullptr, nullptr, defaults_));
  return msgWin_;
}

void MobekAppl::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_EXPORT:
    case MSG_IMPORT:
    case MSG_POLL:
      StartExchange(message->what, true);
      break;
    case PollSchedule::kTick:
      RefreshSettings();
      schedule_.Configure(settings);
      // A run going on leaves the tick unanswered; the next poll is a whole interval later.
      if (schedule_.Due()) {
        if (exchange_->Running()) {
          schedule_.Polled();
        } else {
          StartExchange(MSG_POLL, false);
        }
      }
      break;
    case MSG_STOP_EXCHANGE:
      exchange_->Stop();
      break;
    case MSG_OPEN_LIST_WINDOW:
      new MsgListWin(nullptr, nullptr, defaults_);
      break;
    case MSG_OPEN_MAINT_WINDOW:
      if (!ActivateWindow(maintWin_)) maintWin_ = BMessenger(nullptr, new MaintWin());
      break;
    case MSG_OPEN_AREA_WINDOW:
      if (!ActivateWindow(areaWin_)) areaWin_ = BMessenger(nullptr, new AreaWin());
      break;
    case MSG_OPEN_SUBSCRIPTIONS_WINDOW:
      if (!ActivateWindow(subsWin_))
        subsWin_ = BMessenger(nullptr, new SubscriptionsWin(defaults_));
      break;
    case MSG_AREAFIX_REQUEST:
      SendToRobot(message);
      break;
    case MSG_AREAFIX_SENT:
      RobotRequestSent(message);
      break;
    case MSG_CHECK_NODELIST:
      // Read afresh, so a list named in the setup tool meanwhile is the one compiled.
      ReadCurrentSettings(programDir_, &settings);
      UpdateNodelist();
      break;
    case kNodelistDone:
      NodelistDone();
      break;
    case MSG_OPEN_MESSAGE_WINDOW: {
      // A new window becomes current only when there is none.
      const BMessenger window(nullptr, new MsgWin(nullptr, nullptr, defaults_));
      if (!msgWin_.IsValid()) msgWin_ = window;
      break;
    }
    case MSG_READ_MESSAGE:
      RouteRead(message);
      break;
    case MSG_WRITE_MESSAGE:
      ForwardToMsgWin(message);
      break;
    case MSG_NEXT:
    case MSG_PREVIOUS:
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW:
      RouteToList(message);
      break;
    case MSG_NEXT_WINDOW:
      ActivateNextWindow();
      break;
    case MSG_OPEN_AREA:
      OpenArea(message->GetString(SHOWN_AREA, ""));
      break;
    case MSG_CHOOSE_AREA:
      if (!ActivateWindow(chooserWin_)) chooserWin_ = BMessenger(nullptr, new AreaChooser());
      break;
    case MSG_NEXT_AREA_NEW:
      NextAreaWithNew(message);
      break;
    case MSG_FIND:
      OpenSearch(message);
      break;
    case MSG_WINDOW_OPENED:
    case MSG_WINDOW_SHOWS:
    case MSG_WINDOW_CLOSED:
      WindowNotice(message);
      break;
    case QuitQuestions::kAnswer: {
      bool agreed = false;
      if (quitQuestions_.Answer(message, &agreed) && agreed) {
        quitAgreed_ = true;
        PostMessage(B_QUIT_REQUESTED);
      }
      break;
    }
    case MSG_MESSAGE_CHANGED:
    case MSG_MESSAGE_DELETED:
    case MSG_AREA_COUNTS:
    case MSG_SHOW_STATUS:
      // The store's notices are for windows; a window that has no use for one passes it on.
      break;
    default:
      message->PrintToStream();
  }
}

void MobekAppl::RefreshSettings() {
  // Read afresh, so that folders or a password saved with the setup tool while the reader runs
  // are used by this run; the windows hear of changed defaults.
  if (!ReadCurrentSettings(programDir_, &settings)) return;
  const AreaDefaults now = ReadAreaDefaults(settings);
  if (now == defaults_) return;
  defaults_ = now;
  for (WindowKind kind :
       {WindowKind::kMessage, WindowKind::kMessageList, WindowKind::kSubscriptions}) {
    for (const BMessenger& window : roster_.WindowsOf(kind)) SendDefaults(window);
  }
}

void MobekAppl::StartExchange(uint32 what, bool asked) {
  RefreshSettings();
  UpdateNodelist();
  const ExchangeRunner::Kind kind = what == MSG_EXPORT   ? ExchangeRunner::Kind::kExport
                                    : what == MSG_IMPORT ? ExchangeRunner::Kind::kImport
                                                         : ExchangeRunner::Kind::kPoll;
  if (exchange_->Start(kind, settings, asked) && kind == ExchangeRunner::Kind::kPoll) {
    schedule_.Configure(settings);
    schedule_.Polled();
  }
}

void MobekAppl::SendToRobot(const BMessage* request) {
  BMessenger window;
  request->FindMessenger(WINDOW, &window);
  // Read afresh, so a password saved with the setup tool meanwhile is the one sent.
  ReadCurrentSettings(programDir_, &settings);
  FidoAddr node;
  node = request->GetString(AREAFIX_NODE, "");
  const std::string commands = request->GetString(AREAFIX_COMMANDS, "");
  // Storing the request syncs the file and its directory, so it runs on a worker; the answer
  // comes back here to start the export and goes on to the window.
  BMessage answer(MSG_AREAFIX_SENT);
  answer.AddMessenger(WINDOW, window);
  auto send = [current = settings, node, commands](const Worker&, BMessage* result) {
    SentRequest sent;
    const status_t status = SendAreaFixRequest(current, node, commands, &sent);
    result->AddInt32(AREAFIX_STATUS, status);
    result->AddString(AREAFIX_MSGID, sent.msgId.c_str());
    result->AddString(SHOWN_AREA, sent.netmailArea.c_str());
    result->AddInt64(AREAFIX_WHEN, sent.when);
    result->AddString(AREAFIX_PROBLEM, sent.problem.c_str());
  };
  if (Worker::Start("Mobek AreaFix", send, answer, BMessenger(this)) != B_OK) {
    BMessage failed(MSG_AREAFIX_SENT);
    failed.AddInt32(AREAFIX_STATUS, B_NO_MEMORY);
    failed.AddString(AREAFIX_PROBLEM, "The request could not be started.");
    window.SendMessage(&failed);
  }
}

void MobekAppl::RobotRequestSent(BMessage* answer) {
  BMessenger window;
  answer->FindMessenger(WINDOW, &window);
  answer->RemoveName(WINDOW);
  window.SendMessage(answer);
  if (answer->GetInt32(AREAFIX_STATUS, B_ERROR) == B_OK) StartExchange(MSG_EXPORT, true);
}

void MobekAppl::UpdateNodelist() {
  if (!mailDirOpen_ || MailDir->Path() == nullptr) return;
  // One compile at a time: a request while one runs is taken up when it ends (kNodelistDone),
  // with the settings as they are then.
  if (nodelistCompiling_) {
    nodelistAgain_ = true;
    return;
  }
  const std::string index = std::string(MailDir->Path()) + "/" + NODELIST_INDEX_NAME;
  const BMessage current = settings;
  nodelistCompiling_ = Worker::Start(
                           "Mobek nodelist",
                           [current, index](const Worker&, BMessage*) {
                             CompileReport report;
                             bool compiled = false;
                             UpdateNodelistIndex(current, index, &report, &compiled);
                           },
                           BMessage(kNodelistDone), BMessenger(this)) == B_OK;
}

void MobekAppl::NodelistDone() {
  nodelistCompiling_ = false;
  if (!nodelistAgain_) return;
  nodelistAgain_ = false;
  UpdateNodelist();
}

void MobekAppl::SendDefaults(const BMessenger& window) const {
  BMessage defaults(MSG_AREA_DEFAULTS);
  AddAreaDefaults(defaults_, &defaults);
  window.SendMessage(&defaults);
}

void MobekAppl::WindowNotice(const BMessage* notice) {
  BMessenger window;
  if (!roster_.Note(*notice) || notice->FindMessenger(WINDOW, &window) != B_OK) return;
  if (notice->what == MSG_WINDOW_OPENED && WantsDefaults(NoticeKind(*notice))) {
    SendDefaults(window);
  } else if (notice->what == MSG_WINDOW_CLOSED) {
    for (BMessenger* reference :
         {&msgWin_, &areaWin_, &maintWin_, &subsWin_, &chooserWin_, &searchWin_}) {
      if (*reference == window) *reference = BMessenger();
    }
    // The window is quitting already, so it no longer counts as open.
    if (!AnyWindowOpen()) PostMessage(B_QUIT_REQUESTED);
  }
}

bool MobekAppl::AnyWindowOpen() const {
  for (const BMessenger& window : WindowMessengers()) {
    if (window.IsValid()) return true;
  }
  return false;
}

void MobekAppl::RefsReceived(BMessage* message) {
  ForwardToMsgWin(message);
}

void MobekAppl::RouteRead(const BMessage* message) {
  const BMessenger window = roster_.TargetOf(*message);
  if (!window.IsValid()) {
    ForwardToMsgWin(message);
    return;
  }
  if (gForwardHook) gForwardHook(window, *message);
  window.SendMessage(message);
}

void MobekAppl::RouteToList(const BMessage* message) {
  // Without a list window of the area the request is dropped.
  const BMessenger list = roster_.TargetOf(*message);
  if (list.IsValid()) list.SendMessage(message);
}

BMessenger MobekAppl::OpenArea(const std::string& area) {
  BMessenger list = roster_.ListWindowOf(area);
  if (ActivateWindow(list)) return list;
  entry_ref ref;
  const char* mail = MailDir != nullptr ? MailDir->Path() : nullptr;
  if (area.empty() || mail == nullptr ||
      BEntry((std::string(mail) + "/" + area).c_str()).GetRef(&ref) != B_OK)
    return BMessenger();
  list = roster_.ListWindowOf("");
  if (list.IsValid()) {
    // An empty list window takes the area as it takes a dropped folder.
    BMessage show(B_SIMPLE_DATA);
    show.AddRef("refs", &ref);
    list.SendMessage(&show);
    ActivateWindow(list);
    return list;
  }
  return BMessenger(nullptr, new MsgListWin(nullptr, &ref, defaults_));
}

void MobekAppl::NextAreaWithNew(const BMessage* request) {
  const std::string current = request->GetString(SHOWN_AREA, "");
  std::vector<AreaCount> counts;
  MailCatalog::ReadAreaCounts(&counts);
  std::vector<std::string> withNew;
  bool currentHasNew = false;
  for (const AreaCount& count : counts) {
    if (count.fresh <= 0) continue;
    if (count.name == current)
      currentHasNew = true;
    else
      withNew.push_back(count.name);
  }
  std::sort(withNew.begin(), withNew.end(), AreaOrderLess);
  // The next one after the asker's area, in the area window's order, round to the first.
  auto next = std::find_if(withNew.begin(), withNew.end(),
                           [&](const std::string& name) { return AreaOrderLess(current, name); });
  if (next == withNew.end()) next = withNew.begin();
  BMessenger list;
  if (next != withNew.end()) list = OpenArea(*next);
  if (list.IsValid()) {
    list.SendMessage(MSG_SELECT_FIRST_NEW);
    return;
  }
  BMessage status(MSG_SHOW_STATUS);
  status.AddString(STATUS_TEXT,
                   currentHasNew ? "No new mail in the other areas." : "No new mail in any area.");
  BMessenger asker;
  if (request->FindMessenger(WINDOW, &asker) == B_OK) asker.SendMessage(&status);
  // A message window has no status line: its area's list window says it.
  const BMessenger areaList = roster_.ListWindowOf(current);
  if (areaList.IsValid() && areaList != asker) areaList.SendMessage(&status);
}

void MobekAppl::OpenSearch(const BMessage* request) {
  if (ActivateWindow(searchWin_)) {
    searchWin_.SendMessage(request);
    return;
  }
  searchWin_ = BMessenger(nullptr, new SearchWin(request->GetString(SHOWN_AREA, "")));
}

void MobekAppl::ForwardToMsgWin(const BMessage* message) {
  const BMessenger window = CurrentMsgWin();
  if (gForwardHook) gForwardHook(window, *message);
  window.SendMessage(message);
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
  SaveWindowStates(programDir_, settings, WindowMessengers());
  // A run still at work is asked to end cleanly; the program waits for it after its windows.
  exchange_->Stop();
  return true;
}

void MobekAppl::AboutRequested() {
  std::string text = ProgramName() +
                     "\n\nA FidoNet point mail reader and writer: imports the mail your "
                     "mailer brings, shows it by area and exports what you write.\n\n"
                     "SetupMobek, beside this program, sets up its folders.";
  ShowReaderAlert(text.c_str());
}
