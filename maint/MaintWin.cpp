#include "maint/MaintWin.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/AppDefs.h"
#include "interface/Button.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "maint/MaintLooper.h"
#include "maint/MaintPass.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/MailStore.h"
#include "store/StoreListing.h"

namespace {

constexpr float kSpacing = 5;
constexpr time_t kSecondsPerDay = 86400;
// More days than any file can be old: beyond this every file is kept anyway, and the age in
// seconds stays far from overflowing.
constexpr long kMostDays = 1000000;
// Deletion notices that may wait in a window's queue at once: well below its capacity, so the
// workers' reports and the user's commands always find room.
constexpr int32 kNoticesInFlight = 64;

// The days field read as a decimal number: leading blanks and a sign allowed, text after the
// number ignored, no number gives 0.
long ReadDays(const char* text) {
  const long days = std::strtol(text != nullptr ? text : "", nullptr, 10);
  return days > kMostDays ? kMostDays : days;
}

time_t Now() {
  return std::time(nullptr);
}

}  // namespace

MaintWin::MaintWin()
    : BWindow(BRect(0, 0, 200, 119), "Message Maintanaince", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      clock(Now),
      link_(this, WindowKind::kMaintenance) {
  Lock();
  link_.Opened();
  BMenuBar* menuBar = AddSharedMenuBar(this);

  background = new BView(BRect(0, 19, 200, 119), "background", B_FOLLOW_ALL, B_WILL_DRAW);
  background->SetViewColor(menuBar->ViewColor());
  AddChild(background);

  float y = kSpacing;
  float width = 0;
  float height = 0;
  daysField = new BTextControl(BRect(5, y, 195, y + 1), "days", "Keep # days", "", nullptr,
                               B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  daysField->GetPreferredSize(&width, &height);
  daysField->ResizeTo(190, height);
  background->AddChild(daysField);
  y += height + kSpacing;

  statusLine = new BStringView(BRect(5, y, 195, y + height), "status", "Idle", B_FOLLOW_LEFT_TOP);
  background->AddChild(statusLine);
  y += height + kSpacing;

  float buttonHeight = 0;
  cancelButton =
      new BButton(BRect(5, y, 80, y + 1), "cancel", "Cancel", new BMessage(MSG_CANCEL_MAINT),
                  B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  cancelButton->GetPreferredSize(&width, &buttonHeight);
  cancelButton->ResizeTo(75, buttonHeight);
  cancelButton->SetEnabled(false);
  background->AddChild(cancelButton);
  maintButton =
      new BButton(BRect(120, y, 195, y + 1), "maint", "Maint", new BMessage(MSG_START_MAINT),
                  B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
  maintButton->ResizeTo(75, buttonHeight);
  background->AddChild(maintButton);

  // Return anywhere in the window (the days field first of all) starts the pass.
  SetDefaultButton(maintButton);

  ResizeTo(200, y + buttonHeight + 24);
  MoveTo(100, 100);
  PlaceClearOfOthers();
  Unlock();
  Show();
}

MaintWin::~MaintWin() = default;

void MaintWin::SetClock(Clock newClock) {
  clock = newClock ? std::move(newClock) : Clock(Now);
}

void MaintWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_START_MAINT:
      InitMaint();
      break;
    case MSG_CANCEL_MAINT:
      if (IsRunning()) {
        EndMaint();
        ShowStatus("Maint aborted");
      }
      break;
    case MSG_MAINT_DONE:
      Progress(message);
      break;
    case MSG_MESSAGE_DELETED:
      if (shared != nullptr) shared->NoticeHandled();
      link_.PassOn(*message);
      break;
    default:
      link_.PassOn(*message);
      break;
  }
}

void MaintWin::InitMaint() {
  if (IsRunning()) return;
  const long days = ReadDays(daysField->Text());
  if (days <= 0) {
    ShowStatus("Invalid # days value");
    return;
  }
  cancelButton->SetEnabled(true);
  maintButton->SetEnabled(false);
  running = static_cast<int32>(workers.size());
  processed = 0;
  deleted = 0;
  reports = 0;
  pass++;
  shared = std::make_shared<MaintPass>(kNoticesInFlight);

  // A copy of the mail directory with a read position of its own, so the pass does not
  // disturb other users of MailDir.
  areaIterator.reset();
  if (MailDir != nullptr && MailDir->InitCheck() == B_OK) {
    areaIterator = std::make_unique<BDirectory>(*MailDir);
    if (areaIterator->InitCheck() == B_OK) {
      areaIterator->Rewind();
    } else {
      areaIterator.reset();
    }
  }

  const time_t maxAge = static_cast<time_t>(days) * kSecondsPerDay;
  const time_t referenceTime = clock();
  for (Worker& worker : workers) {
    worker.looper = new MaintLooper(maxAge, referenceTime, shared, BMessenger(nullptr, this));
    worker.looper->Run();
    worker.messenger = BMessenger(nullptr, worker.looper);
    BMessage start(MSG_MAINT_DONE);
    start.AddPointer(REPLY_LOOPER, worker.looper);
    const entry_ref none;
    start.AddRef(ENTRY_REF, &none);
    start.AddInt32(PROCESSED, 0);
    start.AddInt32(DELETED, 0);
    start.AddInt32(MAINT_PASS, pass);
    PostMessage(&start);
  }
}

int32 MaintWin::SlotOf(const BMessage* report) const {
  void* sender = nullptr;
  if (report->FindPointer(REPLY_LOOPER, &sender) != B_OK || sender == nullptr) return -1;
  if (report->GetInt32(MAINT_PASS, -1) != pass) return -1;
  for (size_t i = 0; i < workers.size(); ++i) {
    if (workers[i].looper == sender) return static_cast<int32>(i);
  }
  return -1;
}

void MaintWin::Progress(BMessage* message) {
  // Once a pass has ended, its workers' reports (and the counts of an area they were told to
  // leave) no longer count.
  if (workers[0].looper == nullptr) return;
  const int32 slot = SlotOf(message);
  if (slot < 0) return;
  reports++;
  processed += message->GetInt32(PROCESSED, 0);
  deleted += message->GetInt32(DELETED, 0);
  char text[96];
  std::snprintf(text, sizeof text, "%d processed, %d deleted…", static_cast<int>(processed),
                static_cast<int>(deleted));
  ShowStatus(text);

  entry_ref area;
  // Names the store keeps for itself (its catalog) are no areas.
  if (areaIterator != nullptr && GetNextListedRef(areaIterator.get(), &area) == B_OK) {
    BMessage next(*message);
    next.RemoveName(REPLY_LOOPER);
    next.AddPointer(REPLY_LOOPER, this);
    next.RemoveName(ENTRY_REF);
    next.AddRef(ENTRY_REF, &area);
    if (workers[static_cast<size_t>(slot)].messenger.SendMessage(&next) == B_OK) return;
    // A worker that cannot take the area is done; the others finish the pass.
  }
  if (--running > 0) return;
  std::snprintf(text, sizeof text, "Done. Deleted %d of %d", static_cast<int>(deleted),
                static_cast<int>(processed));
  ShowStatus(text);
  EndMaint();
}

void MaintWin::EndMaint() {
  if (shared != nullptr) shared->Stop();
  for (Worker& worker : workers) {
    if (worker.looper == nullptr) continue;
    // The worker quits after the file it is on; nothing here waits for it.
    worker.messenger.SendMessage(B_QUIT_REQUESTED);
    worker = Worker();
  }
  shared.reset();
  areaIterator.reset();
  cancelButton->SetEnabled(false);
  maintButton->SetEnabled(true);
  running = 0;
}

bool MaintWin::QuitRequested() {
  EndMaint();
  return true;
}

void MaintWin::Quit() {
  EndMaint();
  link_.Closed();
  BWindow::Quit();
}

void MaintWin::ShowStatus(const char* text) {
  statusLine->SetText(text);
}
