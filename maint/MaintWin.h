#pragma once
// MaintWin: the one maintenance window. It hands the areas to four workers (MaintLooper) one at
// a time in 'MNTD' round trips and never waits for them, so stopping only tells them to quit.

#include <array>
#include <ctime>
#include <functional>
#include <memory>

#include "app/Messenger.h"
#include "interface/Window.h"
#include "shell/ApplicationLink.h"

class BButton;
class BDirectory;
class BStringView;
class BTextControl;
class MaintLooper;
class MaintPass;

// Commands of the window's buttons.
constexpr uint32 MSG_START_MAINT = 'MNT';
constexpr uint32 MSG_CANCEL_MAINT = 'CAN';

class MaintWin : public BWindow {
 public:
  MaintWin();  // builds and shows the window
  ~MaintWin() override;

  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  // However the window goes, also when the application quits: the workers are stopped first.
  void Quit() override;

  // Starts a pass with the days field's value, unless one runs or the value is not valid.
  void InitMaint();
  // Stops the workers (without waiting for them) and goes back to idle.
  void EndMaint();

  // The clock a pass takes its reference time from when it starts; tests hand in their own
  // "now", so that real files with real creation times are as old as a case needs.
  using Clock = std::function<time_t()>;
  void SetClock(Clock clock);
  bool IsRunning() const { return running > 0; }
  // Reports of the current (or last) pass that the window took in.
  int32 CountReports() const { return reports; }

 private:
  struct Worker {
    MaintLooper* looper = nullptr;  // identifies the worker; never used to reach it
    BMessenger messenger;
  };

  void Progress(BMessage* message);
  // The slot of the worker of the current pass that sent a report, or -1.
  int32 SlotOf(const BMessage* report) const;
  void ShowStatus(const char* text);

  BTextControl* daysField = nullptr;
  BStringView* statusLine = nullptr;
  BButton* cancelButton = nullptr;
  BButton* maintButton = nullptr;
  BView* background = nullptr;

  int32 running = 0;    // workers still busy in the current pass
  int32 processed = 0;  // entries looked at in the current pass
  int32 deleted = 0;    // entries deleted in the current pass
  int32 reports = 0;
  int32 pass = 0;  // counts passes, so a report of an earlier one is told apart
  std::unique_ptr<BDirectory> areaIterator;
  std::array<Worker, 4> workers;
  std::shared_ptr<MaintPass> shared;  // with the workers of the current pass
  Clock clock;
  ApplicationLink link_;
};
