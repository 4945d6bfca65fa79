#pragma once
// ExchangeWin: the small status window of polls, imports and exports. It shows what the
// application tells it (MSG_EXCHANGE_STATE): what runs, the export, binkd's session with the
// line of binkd's behind it, the import and a note; it runs nothing itself, so closing it
// stops nothing. "Stop" asks the application to stop the run (MSG_STOP_EXCHANGE).

#include "interface/Window.h"
#include "shell/ApplicationLink.h"

class BButton;
class BStringView;

class ExchangeWin : public BWindow {
 public:
  static constexpr const char* kTitle = "Exchange";

  ExchangeWin();  // builds and shows the window
  ~ExchangeWin() override;

  void MessageReceived(BMessage* message) override;
  void Quit() override;

  // What the lines show now (tests).
  const char* Headline() const;
  const char* ExportLine() const;
  const char* SessionLine() const;
  const char* BinkdLine() const;
  const char* ImportLine() const;
  const char* NoteLine() const;
  bool StopEnabled() const;

 private:
  void Show(const BMessage& state);

  BStringView* headline_ = nullptr;
  BStringView* exportLine_ = nullptr;
  BStringView* sessionLine_ = nullptr;
  BStringView* binkdLine_ = nullptr;
  BStringView* importLine_ = nullptr;
  BStringView* noteLine_ = nullptr;
  BButton* stopButton_ = nullptr;
  ApplicationLink link_;
};
