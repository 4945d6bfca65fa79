#pragma once
// TestDriver: runs a program's windows inside a GoogleTest case under Qt's offscreen platform:
// the test owns the event loop and runs it until a condition holds or a time-out passes, and
// input goes as Qt events to the real widgets, the way a user's does.
//
// Usage: TestDriver::Prepare() before the application is constructed; then a driver for it.
// Alerts are answered from a script queued beforehand and recorded; an alert the script does
// not answer fails the test and takes its default (last) button, so no test hangs in one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>

#include "app/Geometry.h"
#include "app/SupportDefs.h"
#include "interface/Alert.h"

class BApplication;
class BFilePanel;
class BView;
class BWindow;
class QImage;
class QMimeData;
class QWidget;

class TestDriver {
 public:
  static constexpr int kDefaultTimeoutMs = 5000;

  struct AlertRecord {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    alert_type kind = B_INFO_ALERT;
    int32 chosen = -1;
  };
  // An answer computes the button to choose; it may wait (WaitFor) while the alert is up. A
  // negative result means the answer chose a button itself (by keys typed into the dialog).
  using AlertAnswer = std::function<int32(const AlertRecord& alert)>;

  // Before the application exists: the offscreen platform, and Run() that returns at once.
  static void Prepare();

  explicit TestDriver(BApplication* app);
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  // Runs the application (ReadyToRun and the first instance's file arguments follow) and runs
  // until idle. False on time-out.
  bool Start(int timeoutMs = kDefaultTimeoutMs);
  // Runs Qt's event loop until no window or the application has a message queued. False on
  // time-out.
  bool RunUntilIdle(int timeoutMs = kDefaultTimeoutMs);
  // The same, and until no worker (app/Worker.h) is at its job and what it posted is handled.
  bool RunUntilWorkersDone(int timeoutMs = kDefaultTimeoutMs);
  // Runs Qt's event loop until the condition holds, checked after each round of events and
  // whenever any looper, on any thread, takes a message or is deleted.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kDefaultTimeoutMs);
  // Whether the application has asked its event loop to end (BApplication::Quit()).
  bool QuitCalled() const;

  // Finding.
  std::vector<BWindow*> Windows() const;  // be_app's windows, in order
  BWindow* FindWindow(const char* title) const;
  static BView* FindView(BWindow* window, const char* name);

  // Keys go to the widget that has the window's focus (the top view when none).
  void SendKey(BWindow* window, int qtKey, uint32 modifiers = 0, const std::string& text = {});
  void TypeText(BWindow* window, const std::string& text);
  // Command (Ctrl) plus the key and the extra modifiers.
  void PressShortcut(BWindow* window, char key, uint32 modifiers = 0);
  // A click of the primary button at a point in the view's coordinates; or its halves.
  void Click(BView* view, BPoint where, int clicks = 1);
  void Press(BView* view, BPoint where);
  void Release(BView* view, BPoint where);
  // The pointer moves to a point in the view's coordinates, with the primary button held or not.
  void MovePointer(BView* view, BPoint where, bool held = true);
  // A drag as the hand makes it: a press at `from`, the pointer moved to `to` in a few steps with
  // the button held, and the release there.
  void DragPointer(BView* view, BPoint from, BPoint to);
  // The close box of the window.
  void CloseWindow(BWindow* window);

  // Drops. Files as a desktop file manager drops them (text/uri-list); `view` null drops on
  // the window's top view; `where` is in the view's coordinates.
  void DropFiles(BWindow* window, BView* view, const std::vector<std::string>& paths,
                 BPoint where = BPoint(2, 2));
  void DropData(QWidget* target, const QMimeData& data, BPoint where);
  // Drags started with DragMessage() are captured instead of running Qt's drag loop.
  void CaptureDrags();
  int32 CountDrags() const { return static_cast<int32>(drags_.size()); }
  const QMimeData* DragData(int32 index) const;
  BView* DragSource(int32 index) const;
  void DropDrag(int32 index, BWindow* window, BView* view, BPoint where = BPoint(2, 2));

  // Alerts.
  void AnswerAlert(int32 index);
  void AnswerAlert(const std::string& buttonLabel);
  void AnswerAlert(AlertAnswer answer);
  const std::vector<AlertRecord>& Alerts() const { return alerts_; }
  int32 PendingAnswers() const { return static_cast<int32>(answers_.size()); }

  // File panels: the newest panel that is showing, or null; choose a file in it (through its
  // dialog) or cancel it.
  BFilePanel* ShownFilePanel() const;
  bool ChooseFile(const std::string& path);
  bool CancelFilePanel();

  // The window's content as drawn now.
  QImage Grab(BWindow* window);
  bool GrabPng(BWindow* window, const std::string& path);

 private:
  struct Drag;
  void SendMouse(BView* view, BPoint where, QEvent::Type type, bool held);
  void AlertShown(BAlert* alert);
  bool IsIdle() const;

  BApplication* app_;
  std::vector<AlertAnswer> answers_;
  std::vector<AlertRecord> alerts_;
  std::vector<std::unique_ptr<Drag>> drags_;
};
