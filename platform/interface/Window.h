#pragma once
// BWindow: a top-level window, rendered by a QWidget, and a looper dispatched on the main
// thread. Its handlers (MessageReceived, the hooks of its views, input) run one at a time, in
// order; while one of them waits (in a modal alert, say) the window's queue is held and the
// other windows and the application go on.
//
// A window registers with be_app's window list when constructed and leaves it when deleted. It
// starts hidden: Show() puts it on the screen and starts its dispatching. The close box posts
// B_QUIT_REQUESTED to the window; when QuitRequested() consents, Quit() closes it and deletes it.
// Unknown messages reach MessageReceived(), which does nothing with them by default.
//
// Frame() is the content area in screen coordinates (without the title bar and border);
// Bounds() is the same rectangle at (0, 0).

#include <memory>
#include <string>
#include <vector>

#include "app/Geometry.h"
#include "app/Looper.h"
#include "interface/InterfaceDefs.h"

class BButton;
class BMenuBar;
class BView;
class QKeyEvent;
class QWidget;
class WindowWidget;

enum window_type {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,  // titled, with a resize knob
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_AVOID_FRONT = 0x00000080,
  B_AVOID_FOCUS = 0x00002000,
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
  B_OUTLINE_RESIZE = 0x00001000,
  B_NO_WORKSPACE_ACTIVATION = 0x00000100,
  B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
  B_ASYNCHRONOUS_CONTROLS = 0x00080000,
  B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

// Workspaces: accepted and ignored; Linux desktops place windows on the current one.
constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;  // deletes the views and the Qt window; leaves be_app's list

  // Looper. Quit() hides the window and deletes it (leaving be_app's window list) once
  // the current handler has returned (at once when called outside a handler, with the window
  // locked). Run() is called by the first Show().
  void Quit() override;
  bool QuitRequested() override;  // default: consents
  void DispatchMessage(BMessage* message, BHandler* target) override;
  void MessageReceived(BMessage* message) override;  // default: does nothing
  thread_id Run() override;

  // Adds the window's state ("_frame", "_title", "_type", "_flags") to `into`. Windows of the
  // program add their own entries; `deep` asks for the views too and is accepted but unused.
  virtual status_t Archive(BMessage* into, bool deep = true) const;

  // Hooks.
  virtual void FrameMoved(BPoint newPosition);
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void WindowActivated(bool active);
  virtual void Zoom(BPoint origin, float width, float height);
  virtual void MenusBeginning();
  virtual void MenusEnded();

  // Showing. Show and Hide nest: a window hidden twice needs two Shows.
  void Show();
  void Hide();
  bool IsHidden() const;
  void Activate(bool active = true);
  bool IsActive() const;
  bool IsFront() const { return IsActive(); }

  // Geometry.
  BRect Frame() const;
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);  // Width()/Height() values: 99 means 100 pixels
  void ResizeBy(float dw, float dh);
  // Places a new window that has no stored frame where it covers the title bar of no other
  // shown window and, where the screen leaves room, no other shown window covers its own: down
  // and right from where it stands, a title bar's height at a time (a cascade that goes on
  // from the top or left edge of the screen), else just below or right of another window. It
  // stays where it is when no place qualifies. A window restored to its frame is not placed.
  void PlaceClearOfOthers();
  void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
  void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
  BPoint ConvertToScreen(BPoint point) const;
  BRect ConvertToScreen(BRect rect) const;
  BPoint ConvertFromScreen(BPoint point) const;
  BRect ConvertFromScreen(BRect rect) const;

  void SetTitle(const char* title);
  const char* Title() const { return title_.c_str(); }
  window_type Type() const { return type_; }
  uint32 Flags() const { return flags_; }
  void SetFlags(uint32 flags);
  uint32 Workspaces() const { return B_CURRENT_WORKSPACE; }

  // Views. Views added to the window have no Parent(); they live in the window's top view.
  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* FindView(const char* name) const;  // depth first through all views
  BView* FindView(BPoint point) const;      // the deepest visible view under a window point
  BView* CurrentFocus() const;              // the view that owns the keyboard focus, or null
  BView* TopView() const { return topView_; }

  // Redraws at once what needs it (normally drawing waits for the event loop).
  void UpdateIfNeeded();
  void DisableUpdates();
  void EnableUpdates();

  // Keyboard. The key menu bar is the one whose items' shortcuts the window answers (the menu
  // bar registers its shortcuts itself). AddShortcut makes Command+key (plus the given
  // modifiers) send a copy of the message to the target (the window when null); the window
  // keeps the message. Letters are matched without regard to case.
  void SetKeyMenuBar(BMenuBar* bar) { keyMenuBar_ = bar; }
  BMenuBar* KeyMenuBar() const { return keyMenuBar_; }
  void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
  void RemoveShortcut(uint32 key, uint32 modifiers);
  bool HasShortcut(uint32 key, uint32 modifiers) const;
  // The button that Return answers anywhere in the window (after the focused view has had the
  // key, so a text field commits first), except in a text view, where Return starts a new
  // line, and on another button, which answers it itself. Null for none.
  void SetDefaultButton(BButton* button);
  BButton* DefaultButton() const { return defaultButton_; }

  // The Qt top-level widget (interface kit internals, controls and the test driver).
  QWidget* Widget() const;
  // The window that a Qt widget belongs to, or null.
  static BWindow* WindowForWidget(const QWidget* widget);
  // True while one of this window's handlers or hooks runs on the stack.
  bool InHandler() const { return handlerDepth_ > 0; }

 protected:
  // A window whose queue holds up to `portCapacity` messages, for one that takes a notification
  // per stored message while thousands are stored at once.
  BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace,
          int32 portCapacity);

 private:
  friend class BView;
  friend class WindowWidget;
  friend class ViewWidget;
  friend class InputRouter;
  struct Shortcut;
  struct HandlerScope;

  void PostInput(BMessage* message, BHandler* target);
  void ApplyWindowFlags();
  void ApplySizeLimits();
  void ContentResized(float width, float height, bool fromUser);
  void ContentMoved(BPoint where);
  // The hooks' messages, whether the program or the user moved or resized the window.
  void PostMoved(BPoint where);
  void PostResized(float width, float height);
  void ActivationChanged(bool active);
  void CloseBoxClicked();
  void ViewWasDrawnWhileBusy();
  // Posts one message to the window's own queue; dispatching it (which needs the lock) redraws.
  void RedrawWhenUnlocked();
  void HandlerReturned();
  // Whether a view may run Draw() now: no handler of the window is on the stack, or the one
  // that is asked for the drawing (UpdateIfNeeded).
  bool MayDrawNow() const { return handlerDepth_ == 0 || drawNow_ > 0; }
  void BeginDrawing();
  void EndDrawing();
  // Sends the message of the shortcut that the key chooses; false when none does.
  bool TriggerShortcut(const QKeyEvent* event);
  // Invokes the default button for a plain Return that `view` had.
  void AnswerReturn(BMessage* keyDown, BView* view);

  std::string title_;
  window_type type_;
  uint32 flags_;
  WindowWidget* widget_ = nullptr;
  BView* topView_ = nullptr;
  BMenuBar* keyMenuBar_ = nullptr;
  BButton* defaultButton_ = nullptr;
  std::vector<std::unique_ptr<Shortcut>> shortcuts_;
  BRect frame_;          // content area, screen coordinates
  int32 showLevel_ = 1;  // hidden while > 0
  bool running_ = false;
  bool active_ = false;
  bool quitting_ = false;
  bool redrawWhenIdle_ = false;
  bool redrawPosted_ = false;
  int32 handlerDepth_ = 0;
  int32 updatesDisabled_ = 0;
  int32 drawNow_ = 0;
  float minWidth_ = 0, maxWidth_ = 32768, minHeight_ = 0, maxHeight_ = 32768;
};
