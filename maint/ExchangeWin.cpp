#include "maint/ExchangeWin.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/AppDefs.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/MenuBar.h"
#include "interface/StringView.h"
#include "interface/View.h"
#include "shell/ReaderProtocol.h"
#include "shell/SharedMenus.h"

namespace {

constexpr float kMargin = 10;
constexpr float kSpacing = 5;
constexpr float kWidth = 560;
constexpr float kMinWidth = 360;
constexpr float kMenuBarHeight = 19;
constexpr uint32 kClose = 'XCLS';

// A summary of several lines reads as one: its lines joined.
std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  for (size_t at; (at = line.find('\n')) != std::string::npos;) line.replace(at, 1, "  ");
  return line;
}

}  // namespace

ExchangeWin::ExchangeWin()
    : BWindow(BRect(140, 140, 140 + kWidth, 340), kTitle, B_TITLED_WINDOW,
              B_NOT_V_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      link_(this, WindowKind::kExchange) {
  Lock();
  link_.Opened();
  BMenuBar* menuBar = AddSharedMenuBar(this);
  SetKeyMenuBar(menuBar);

  BView* background =
      new BView(BRect(0, kMenuBarHeight, kWidth, 200), "background", B_FOLLOW_ALL, B_WILL_DRAW);
  background->SetViewColor(menuBar->ViewColor());
  AddChild(background);

  const char* const labels[] = {"Export", "Session", "binkd", "Import"};
  float labelWidth = 0;
  for (const char* label : labels)
    labelWidth = std::max(labelWidth, be_plain_font->StringWidth(label));
  const float divider = kMargin + std::ceil(labelWidth) + 2 * kSpacing;
  const float right = kWidth - kMargin;
  font_height height;
  be_plain_font->GetHeight(&height);
  const float lineHeight = std::ceil(height.ascent + height.descent + height.leading) + 2;

  float y = kSpacing;
  headline_ = new BStringView(BRect(kMargin, y, right, y + lineHeight), "headline", "",
                              B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  headline_->SetFont(be_bold_font);
  background->AddChild(headline_);
  y += lineHeight + kSpacing;

  auto row = [&](const char* label, const char* name) {
    BStringView* caption = new BStringView(BRect(kMargin, y, divider - kSpacing, y + lineHeight),
                                           (std::string(name) + "Label").c_str(), label);
    background->AddChild(caption);
    BStringView* text = new BStringView(BRect(divider, y, right, y + lineHeight), name, "",
                                        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    background->AddChild(text);
    y += lineHeight + kSpacing;
    return text;
  };
  exportLine_ = row(labels[0], "export");
  sessionLine_ = row(labels[1], "session");
  binkdLine_ = row(labels[2], "binkd");
  // binkd's own words, as it wrote them.
  binkdLine_->SetFont(be_fixed_font);
  importLine_ = row(labels[3], "import");
  noteLine_ = new BStringView(BRect(kMargin, y, right, y + lineHeight), "note", "",
                              B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  background->AddChild(noteLine_);
  y += lineHeight + 2 * kSpacing;

  stopButton_ = new BButton(BRect(kMargin, y, kMargin + 90, y + 1), "stop", "Stop",
                            new BMessage(MSG_STOP_EXCHANGE), B_FOLLOW_LEFT_TOP);
  BButton* close = new BButton(BRect(right - 90, y, right, y + 1), "close", "Close",
                               new BMessage(kClose), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
  float buttonWidth = 0, buttonHeight = 0;
  stopButton_->GetPreferredSize(&buttonWidth, &buttonHeight);
  stopButton_->ResizeTo(std::max(90.0f, buttonWidth), buttonHeight);
  close->GetPreferredSize(&buttonWidth, &buttonHeight);
  buttonWidth = std::max(90.0f, buttonWidth);
  close->ResizeTo(buttonWidth, buttonHeight);
  close->MoveTo(right - buttonWidth, y);
  stopButton_->SetEnabled(false);
  background->AddChild(stopButton_);
  background->AddChild(close);
  SetDefaultButton(close);
  y += buttonHeight + kSpacing;

  ResizeTo(kWidth, y + kMenuBarHeight);
  SetSizeLimits(kMinWidth, 32768, y + kMenuBarHeight, y + kMenuBarHeight);
  Unlock();
  BWindow::Show();
}

ExchangeWin::~ExchangeWin() = default;

void ExchangeWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_EXCHANGE_STATE:
      Show(*message);
      break;
    case kClose:
      PostMessage(B_QUIT_REQUESTED);
      break;
    default:
      // Stop, the shared menus' commands and the store's notices are the application's.
      link_.PassOn(*message);
      break;
  }
}

void ExchangeWin::Show(const BMessage& state) {
  headline_->SetText(state.GetString(EXCHANGE_TITLE, ""));
  exportLine_->SetText(OneLine(state.GetString(EXCHANGE_EXPORT, "")).c_str());
  sessionLine_->SetText(OneLine(state.GetString(EXCHANGE_SESSION, "")).c_str());
  binkdLine_->SetText(OneLine(state.GetString(EXCHANGE_BINKD, "")).c_str());
  importLine_->SetText(OneLine(state.GetString(EXCHANGE_IMPORT, "")).c_str());
  noteLine_->SetText(OneLine(state.GetString(EXCHANGE_NOTE, "")).c_str());
  stopButton_->SetEnabled(state.GetBool(EXCHANGE_RUNNING, false));
}

void ExchangeWin::Quit() {
  link_.Closed();
  BWindow::Quit();
}

const char* ExchangeWin::Headline() const {
  return headline_->Text();
}
const char* ExchangeWin::ExportLine() const {
  return exportLine_->Text();
}
const char* ExchangeWin::SessionLine() const {
  return sessionLine_->Text();
}
const char* ExchangeWin::BinkdLine() const {
  return binkdLine_->Text();
}
const char* ExchangeWin::ImportLine() const {
  return importLine_->Text();
}
const char* ExchangeWin::NoteLine() const {
  return noteLine_->Text();
}
bool ExchangeWin::StopEnabled() const {
  return stopButton_->IsEnabled();
}
