#pragma once
// BAlert: a small dialog with a text and one to three buttons, of the information or warning
// kind. Go() shows it and returns the index of the button chosen (0 for the first), then deletes
// the alert.
//
// Called from a handler of a window or of the application (the main thread), Go() runs the
// alert modally in a nested event loop: that window's queue waits, the other windows and the
// application go on. Called from any other thread, Go() shows the alert on the main thread and
// blocks only the calling thread until a button is chosen.
//
// The last button is the default one (Return chooses it); Escape chooses the first button of a
// one-button alert and is otherwise ignored. SetShortcut() lets a plain key choose a button.

#include <functional>
#include <string>
#include <vector>

#include "app/Alerter.h"
#include "app/SupportDefs.h"
#include "interface/InterfaceDefs.h"

class QDialog;
class QWidget;
class AlertDialog;

using alert_type = alert_kind;

class BAlert {
 public:
  BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
         const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
         alert_type type = B_INFO_ALERT);
  ~BAlert();

  // Shows the alert, waits for a button and deletes the alert. -1 when the alert could not be
  // shown (no application), or, for a worker's alert, when the application ended first.
  int32 Go();

  // A key typed without modifiers that chooses the button (case-insensitive for letters).
  void SetShortcut(int32 index, char key);
  char Shortcut(int32 index) const;

  const char* Title() const { return title_.c_str(); }
  const char* Text() const { return text_.c_str(); }
  alert_type Type() const { return type_; }
  int32 CountButtons() const { return static_cast<int32>(buttons_.size()); }
  const char* ButtonLabel(int32 index) const;  // null past the end

  // While the alert is shown (main thread): chooses a button as a click would. For the test
  // driver.
  void ChooseButton(int32 index);
  // The dialog while the alert is shown, or null.
  QDialog* Dialog() const;

  // Tests: called on the main thread whenever an alert has come up on the screen, before the
  // user could answer it. Null removes the hook.
  using ShownHook = std::function<void(BAlert* alert)>;
  static void SetShownHookForTesting(ShownHook hook);

  // The main-loop back end calls these on the main thread: when the application starts, workers'
  // alerts are shown from then on; when it ends, workers still waiting for an answer get -1
  // instead of waiting for ever, and later ones get -1 at once.
  static void AcceptWorkerAlerts();
  static void AbandonWorkerAlerts();

 private:
  friend class AlertDialog;
  int32 RunOnMainThread();  // shows the dialog in a nested loop; returns the button
  void ShowOnMainThread(QWidget* parent, std::function<void(int32)> done);

  std::string title_;
  std::string text_;
  std::vector<std::string> buttons_;
  std::vector<char> shortcuts_;
  alert_type type_;
  button_width width_;
  AlertDialog* dialog_ = nullptr;
};

// Shows a modal alert with the one button "OK" and waits until it is answered.
void ShowAlert(const char* title, const char* text, alert_type kind = B_INFO_ALERT);

// Installs an Alerter (app/Alerter.h) that shows BAlerts, so code without a user interface asks
// through real dialogs. The Qt main-loop back end calls this when it starts.
void InstallAlertAlerter();
