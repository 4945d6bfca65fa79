#include "interface/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Errors.h"
#include "app/MainLoop.h"
#include "app/Messenger.h"
#include "interface/Button.h"
#include "interface/InputRouter.h"
#include "interface/QtMainLoop.h"
#include "interface/TextView.h"
#include "interface/View.h"
#include "interface/WindowWidget.h"

namespace {

const char kWindowProperty[] = "mobek_window";

// A program that has windows runs Qt's event loop: BApplication asks the back end's factory.
const bool qtBackendRegistered = QtMainLoop::Register();

int Round(float value) {
  return static_cast<int>(std::lround(value));
}

// Internal: a view could not draw because another thread held the window.
constexpr uint32 kRedrawWindow = '_RDW';

constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;

uint32 NormalizedKey(uint32 key) {
  return key < 0x80 ? static_cast<uint32>(std::tolower(static_cast<int>(key))) : key;
}

float FloatField(const BMessage* message, const char* name, float fallback) {
  float value = fallback;
  return message->FindFloat(name, &value) == B_OK ? value : fallback;
}

void NotifyActivation(BView* view, bool active) {
  view->WindowActivated(active);
  for (int32 i = 0; i < view->CountChildren(); ++i) NotifyActivation(view->ChildAt(i), active);
}

void UpdateAll(QWidget* widget) {
  widget->update();
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) UpdateAll(static_cast<QWidget*>(child));
  }
}

}  // namespace

struct BWindow::Shortcut {
  uint32 key;
  uint32 modifiers;
  std::unique_ptr<BMessage> message;
  BHandler* target;
};

struct BWindow::HandlerScope {
  explicit HandlerScope(BWindow* window) : window(window) { ++window->handlerDepth_; }
  ~HandlerScope() {
    if (--window->handlerDepth_ == 0) window->HandlerReturned();
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
  BWindow* window;
};

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, type, flags, workspace, B_LOOPER_PORT_DEFAULT_CAPACITY) {}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace,
                 int32 portCapacity)
    : BLooper(title, Threading::MainThread, portCapacity),
      title_(title != nullptr ? title : ""),
      type_(type),
      flags_(flags),
      frame_(frame) {
  (void)qtBackendRegistered;
  InputRouter::Install();
  widget_ = new WindowWidget(this);
  widget_->setProperty(kWindowProperty, QVariant::fromValue(static_cast<void*>(this)));
  widget_->setWindowTitle(QString::fromStdString(title_));
  ApplyWindowFlags();
  widget_->setGeometry(Round(frame.left), Round(frame.top), Round(frame.Width()) + 1,
                       Round(frame.Height()) + 1);
  ApplySizeLimits();
  topView_ = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
  topView_->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  topView_->Widget()->setParent(widget_);
  topView_->Widget()->show();
  topView_->AttachToWindow(this);
  if (be_app != nullptr) be_app->AddWindow(this);
}

BWindow::~BWindow() {
  if (be_app != nullptr) be_app->RemoveWindow(this);
  shortcuts_.clear();
  if (topView_ != nullptr) {
    topView_->CallDetachedHooks();
    topView_->DetachFromWindow();
    delete topView_;
    topView_ = nullptr;
  }
  delete widget_;
  widget_ = nullptr;
}

// Looper.

thread_id BWindow::Run() {
  running_ = true;
  return BLooper::Run();
}

void BWindow::Quit() {
  // The window stays in be_app's list until it is deleted (after the current handler, when
  // called from one), so the application can still reach it while it goes.
  if (!quitting_ && (flags_ & B_QUIT_ON_WINDOW_CLOSE) && be_app != nullptr) {
    be_app->PostMessage(B_QUIT_REQUESTED);
  }
  quitting_ = true;
  // Widgets belong to the main thread; from elsewhere the deletion there takes the widget away.
  if (widget_ != nullptr && IsMainThread()) widget_->hide();
  BLooper::Quit();
}

bool BWindow::QuitRequested() {
  return true;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
  HandlerScope scope(this);
  BView* view = dynamic_cast<BView*>(target);
  switch (message->what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
      if (view != nullptr) view->HandleKeyMessage(message);
      if (message->what == B_KEY_DOWN) AnswerReturn(message, view);
      return;
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
      if (view != nullptr) view->HandleMouseMessage(message);
      return;
    case B_VIEW_RESIZED:
      if (view != nullptr) {
        view->FrameResized(FloatField(message, "width", view->Frame().Width()),
                           FloatField(message, "height", view->Frame().Height()));
      }
      return;
    case B_VIEW_MOVED:
      if (view != nullptr) view->FrameMoved(view->Frame().LeftTop());
      return;
    case B_WINDOW_RESIZED:
      FrameResized(FloatField(message, "width", frame_.Width()),
                   FloatField(message, "height", frame_.Height()));
      return;
    case B_WINDOW_MOVED:
      FrameMoved(frame_.LeftTop());
      return;
    case B_WINDOW_ACTIVATED: {
      const bool active = message->GetBool("active", false);
      WindowActivated(active);
      if (topView_ != nullptr) NotifyActivation(topView_, active);
      return;
    }
    case B_ZOOM:
      Zoom(frame_.LeftTop(), frame_.Width(), frame_.Height());
      return;
    case kRedrawWindow:
      // The handler scope's end redraws what waited.
      redrawPosted_ = false;
      return;
    default:
      BLooper::DispatchMessage(message, target);
  }
}

void BWindow::MessageReceived(BMessage* message) {
  BLooper::MessageReceived(message);
}

status_t BWindow::Archive(BMessage* into, bool deep) const {
  if (into == nullptr) return B_BAD_VALUE;
  into->AddRect("_frame", frame_);
  into->AddString("_title", title_);
  into->AddInt32("_type", static_cast<int32>(type_));
  into->AddInt32("_flags", static_cast<int32>(flags_));
  return B_OK;
}

// Hooks.

void BWindow::FrameMoved(BPoint newPosition) {}
void BWindow::FrameResized(float newWidth, float newHeight) {}
void BWindow::WindowActivated(bool active) {}
void BWindow::Zoom(BPoint origin, float width, float height) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}

// Showing.

void BWindow::Show() {
  if (--showLevel_ != 0) return;
  if (!running_) Run();
  widget_->show();
}

void BWindow::Hide() {
  if (++showLevel_ == 1) widget_->hide();
}

bool BWindow::IsHidden() const {
  return showLevel_ > 0;
}

void BWindow::Activate(bool active) {
  if (!active || IsHidden()) return;
  widget_->raise();
  widget_->activateWindow();
}

bool BWindow::IsActive() const {
  return widget_ != nullptr && widget_->isActiveWindow();
}

// Geometry.

BRect BWindow::Frame() const {
  return frame_;
}

BRect BWindow::Bounds() const {
  return BRect(0, 0, frame_.Width(), frame_.Height());
}

void BWindow::MoveTo(BPoint where) {
  if (where == frame_.LeftTop()) return;
  frame_.OffsetTo(where.x, where.y);
  widget_->setGeometry(Round(frame_.left), Round(frame_.top), Round(frame_.Width()) + 1,
                       Round(frame_.Height()) + 1);
  PostMoved(where);
}

void BWindow::MoveBy(float dx, float dy) {
  MoveTo(BPoint(frame_.left + dx, frame_.top + dy));
}

void BWindow::ResizeTo(float width, float height) {
  width = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
  height = std::clamp(height, minHeight_, std::max(minHeight_, maxHeight_));
  if (width == frame_.Width() && height == frame_.Height()) return;
  frame_.right = frame_.left + width;
  frame_.bottom = frame_.top + height;
  ApplySizeLimits();
  widget_->resize(Round(width) + 1, Round(height) + 1);
  topView_->SetFrame(Bounds());
  PostResized(width, height);
}

void BWindow::ResizeBy(float dw, float dh) {
  ResizeTo(frame_.Width() + dw, frame_.Height() + dh);
}

namespace {

// The height of a title bar where the window system does not tell (the offscreen platform, a
// window not yet decorated): the usual size of a desktop's title bars.
constexpr int kTitleBarGuess = 24;
// Places tried before a window stays where it is.
constexpr int kPlacesTried = 64;

// `value` brought into [low, high] by going on from `low` past `high`, as a cascade that
// reaches a screen edge starts again at the other.
float Wrapped(float value, float low, float high) {
  if (high <= low) return low;
  const float span = high - low + 1;
  float offset = std::fmod(value - low, span);
  if (offset < 0) offset += span;
  return low + offset;
}

}  // namespace

void BWindow::PlaceClearOfOthers() {
  struct Placed {
    QRect outer;     // frame and title bar
    QRect titleBar;  // above the frame
  };
  std::vector<const BWindow*> shown;
  int titleBar = kTitleBarGuess;
  for (int32 i = 0; be_app != nullptr && i < be_app->CountWindows(); ++i) {
    auto* other = dynamic_cast<BWindow*>(be_app->WindowAt(i));
    if (other == nullptr || other == this || other->IsHidden() || other->widget_ == nullptr ||
        !other->widget_->isVisible()) {
      continue;
    }
    shown.push_back(other);
    titleBar = std::max(titleBar,
                        other->widget_->geometry().top() - other->widget_->frameGeometry().top());
  }
  if (shown.empty()) return;
  auto placedAt = [titleBar](const BRect& frame) {
    const QRect content(Round(frame.left), Round(frame.top), Round(frame.Width()) + 1,
                        Round(frame.Height()) + 1);
    const QRect outer = content.adjusted(0, -titleBar, 0, 0);
    return Placed{outer, QRect(outer.left(), outer.top(), outer.width(), titleBar)};
  };
  std::vector<Placed> others;
  for (const BWindow* other : shown) others.push_back(placedAt(other->Frame()));
  QRect screen(0, 0, 32768, 32768);
  if (const QScreen* shown =
          widget_->screen() != nullptr ? widget_->screen() : QGuiApplication::primaryScreen()) {
    screen = shown->availableGeometry();
  }
  const BRect start = frame_;
  // The cascade from where the window stands, then the places just below and just right of
  // each other window; every place brought onto the screen.
  std::vector<BPoint> places;
  for (int step = 0; step < kPlacesTried; ++step) {
    const float offset = static_cast<float>(step * titleBar);
    places.emplace_back(start.left + offset, start.top + offset);
  }
  for (const Placed& other : others) {
    places.emplace_back(start.left, static_cast<float>(other.outer.bottom() + 1 + titleBar));
    places.emplace_back(static_cast<float>(other.outer.right() + 1), start.top);
  }
  auto onScreen = [&](BPoint place) {
    BRect frame = start;
    frame.OffsetTo(Wrapped(place.x, static_cast<float>(screen.left()),
                           static_cast<float>(screen.right()) - start.Width()),
                   Wrapped(place.y, static_cast<float>(screen.top() + titleBar),
                           static_cast<float>(screen.bottom()) - start.Height()));
    return frame;
  };
  // First a place where neither covers the other's title bar, then one where at least this
  // window, which opens on top, hides none.
  for (const bool ownTitleToo : {true, false}) {
    for (const BPoint place : places) {
      const BRect frame = onScreen(place);
      const Placed me = placedAt(frame);
      const bool clear = std::none_of(others.begin(), others.end(), [&](const Placed& other) {
        return me.outer.intersects(other.titleBar) ||
               (ownTitleToo && other.outer.intersects(me.titleBar));
      });
      if (clear) {
        MoveTo(frame.LeftTop());
        return;
      }
    }
  }
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
  minWidth_ = std::max(0.0f, minWidth);
  maxWidth_ = std::max(minWidth_, maxWidth);
  minHeight_ = std::max(0.0f, minHeight);
  maxHeight_ = std::max(minHeight_, maxHeight);
  ApplySizeLimits();
  ResizeTo(frame_.Width(), frame_.Height());
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const {
  if (minWidth != nullptr) *minWidth = minWidth_;
  if (maxWidth != nullptr) *maxWidth = maxWidth_;
  if (minHeight != nullptr) *minHeight = minHeight_;
  if (maxHeight != nullptr) *maxHeight = maxHeight_;
}

void BWindow::ApplySizeLimits() {
  const int limit = QWIDGETSIZE_MAX;
  int minW = std::min(limit, Round(minWidth_) + 1);
  int maxW = std::min(limit, Round(maxWidth_) + 1);
  int minH = std::min(limit, Round(minHeight_) + 1);
  int maxH = std::min(limit, Round(maxHeight_) + 1);
  // The user may not resize such a window; the program still may, through ResizeTo().
  if (flags_ & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) minW = maxW = Round(frame_.Width()) + 1;
  if (flags_ & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) minH = maxH = Round(frame_.Height()) + 1;
  widget_->setMinimumSize(minW, minH);
  widget_->setMaximumSize(maxW, maxH);
}

void BWindow::ApplyWindowFlags() {
  Qt::WindowFlags qtFlags = Qt::Window | Qt::CustomizeWindowHint;
  switch (type_) {
    case B_UNTYPED_WINDOW:
    case B_BORDERED_WINDOW:
      qtFlags |= Qt::FramelessWindowHint;
      break;
    case B_FLOATING_WINDOW:
      qtFlags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
    case B_MODAL_WINDOW:
      qtFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      widget_->setWindowModality(Qt::ApplicationModal);
      break;
    default:
      qtFlags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      break;
  }
  if (!(flags_ & B_NOT_CLOSABLE)) qtFlags |= Qt::WindowCloseButtonHint;
  if (!(flags_ & B_NOT_MINIMIZABLE)) qtFlags |= Qt::WindowMinimizeButtonHint;
  if (!(flags_ & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE))) qtFlags |= Qt::WindowMaximizeButtonHint;
  if (flags_ & B_AVOID_FOCUS) qtFlags |= Qt::WindowDoesNotAcceptFocus;
  const bool visible = widget_->isVisible();
  widget_->setWindowFlags(qtFlags);
  if (visible) widget_->show();
}

BPoint BWindow::ConvertToScreen(BPoint point) const {
  return point + frame_.LeftTop();
}

BRect BWindow::ConvertToScreen(BRect rect) const {
  return rect.OffsetByCopy(frame_.left, frame_.top);
}

BPoint BWindow::ConvertFromScreen(BPoint point) const {
  return point - frame_.LeftTop();
}

BRect BWindow::ConvertFromScreen(BRect rect) const {
  return rect.OffsetByCopy(-frame_.left, -frame_.top);
}

void BWindow::SetTitle(const char* title) {
  title_ = title != nullptr ? title : "";
  SetName(title_.c_str());
  widget_->setWindowTitle(QString::fromStdString(title_));
}

void BWindow::SetFlags(uint32 flags) {
  flags_ = flags;
  ApplyWindowFlags();
  ApplySizeLimits();
}

// Views.

void BWindow::AddChild(BView* child, BView* before) {
  topView_->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
  return topView_->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
  return topView_->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
  return topView_->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
  return topView_->FindView(name);
}

BView* BWindow::FindView(BPoint point) const {
  QWidget* widget = widget_->childAt(QPoint(Round(point.x), Round(point.y)));
  BView* view = widget != nullptr ? BView::ViewForWidget(widget) : nullptr;
  return view != nullptr ? view : topView_;
}

BView* BWindow::CurrentFocus() const {
  QWidget* focused = widget_->focusWidget();
  if (focused == nullptr) return nullptr;
  BView* view = BView::ViewForWidget(focused);
  return view == topView_ ? nullptr : view;
}

void BWindow::UpdateIfNeeded() {
  ++drawNow_;
  QCoreApplication::sendPostedEvents(widget_, QEvent::UpdateRequest);
  --drawNow_;
}

void BWindow::DisableUpdates() {
  if (updatesDisabled_++ == 0) widget_->setUpdatesEnabled(false);
}

void BWindow::EnableUpdates() {
  if (updatesDisabled_ > 0 && --updatesDisabled_ == 0) widget_->setUpdatesEnabled(true);
}

// Keyboard.

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target) {
  RemoveShortcut(key, modifiers);
  auto shortcut = std::make_unique<Shortcut>();
  shortcut->key = NormalizedKey(key);
  shortcut->modifiers = modifiers & kShortcutModifiers;
  shortcut->message.reset(message);
  shortcut->target = target;
  shortcuts_.push_back(std::move(shortcut));
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers) {
  const uint32 normalized = NormalizedKey(key);
  const uint32 mods = modifiers & kShortcutModifiers;
  std::erase_if(shortcuts_, [&](const std::unique_ptr<Shortcut>& s) {
    return s->key == normalized && s->modifiers == mods;
  });
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const {
  const uint32 normalized = NormalizedKey(key);
  const uint32 mods = modifiers & kShortcutModifiers;
  return std::any_of(shortcuts_.begin(), shortcuts_.end(),
                     [&](const auto& s) { return s->key == normalized && s->modifiers == mods; });
}

void BWindow::SetDefaultButton(BButton* button) {
  if (button == defaultButton_) return;
  BButton* previous = defaultButton_;
  defaultButton_ = button;
  if (previous != nullptr) previous->MakeDefault(false);
  if (button != nullptr) button->MakeDefault(true);
}

void BWindow::AnswerReturn(BMessage* keyDown, BView* view) {
  if (defaultButton_ == nullptr || !defaultButton_->IsEnabled()) return;
  if (keyDown->GetString("bytes", "") != std::string(1, static_cast<char>(B_RETURN))) return;
  if (keyDown->GetInt32("modifiers", 0) & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) return;
  if (dynamic_cast<BButton*>(view) != nullptr || dynamic_cast<BTextView*>(view) != nullptr) return;
  defaultButton_->Invoke();
}

bool BWindow::TriggerShortcut(const QKeyEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return false;
  const std::string bytes = InputRouter::KeyBytes(event->key(), event->text());
  if (bytes.size() != 1) return false;
  const uint32 key = NormalizedKey(static_cast<uint8>(bytes[0]));
  const uint32 mods = InputRouter::ModifiersFromQt(event->modifiers()) & kShortcutModifiers;
  for (const auto& shortcut : shortcuts_) {
    if (shortcut->key != key || shortcut->modifiers != mods) continue;
    if (shortcut->message == nullptr) return true;
    BHandler* target = shortcut->target != nullptr ? shortcut->target : this;
    BLooper* looper = target->Looper();
    if (looper != nullptr) looper->PostMessage(shortcut->message.get(), target);
    return true;
  }
  return false;
}

// Qt side.

QWidget* BWindow::Widget() const {
  return widget_;
}

BWindow* BWindow::WindowForWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  const QVariant value = widget->window()->property(kWindowProperty);
  return value.isValid() ? static_cast<BWindow*>(value.value<void*>()) : nullptr;
}

void BWindow::PostInput(BMessage* message, BHandler* target) {
  PostMessage(message, target);
}

void BWindow::ContentResized(float width, float height, bool fromUser) {
  if (width == frame_.Width() && height == frame_.Height()) return;
  frame_.right = frame_.left + width;
  frame_.bottom = frame_.top + height;
  topView_->SetFrame(Bounds());
  PostResized(width, height);
}

void BWindow::ContentMoved(BPoint where) {
  if (where == frame_.LeftTop()) return;
  frame_.OffsetTo(where.x, where.y);
  PostMoved(where);
}

void BWindow::PostMoved(BPoint where) {
  BMessage moved(B_WINDOW_MOVED);
  moved.AddPoint("where", where);
  PostInput(&moved, this);
}

void BWindow::PostResized(float width, float height) {
  BMessage resized(B_WINDOW_RESIZED);
  resized.AddFloat("width", width);
  resized.AddFloat("height", height);
  PostInput(&resized, this);
}

void BWindow::ActivationChanged(bool active) {
  if (active == active_) return;
  active_ = active;
  BMessage activated(B_WINDOW_ACTIVATED);
  activated.AddBool("active", active);
  PostInput(&activated, this);
}

void BWindow::CloseBoxClicked() {
  if (flags_ & B_NOT_CLOSABLE) return;
  PostMessage(B_QUIT_REQUESTED);
}

void BWindow::ViewWasDrawnWhileBusy() {
  redrawWhenIdle_ = true;
}

void BWindow::RedrawWhenUnlocked() {
  if (redrawPosted_) return;
  redrawPosted_ = PostMessage(kRedrawWindow) == B_OK;
}

void BWindow::HandlerReturned() {
  if (!redrawWhenIdle_ || widget_ == nullptr) return;
  redrawWhenIdle_ = false;
  UpdateAll(widget_);
}

void BWindow::BeginDrawing() {
  ++handlerDepth_;
}

void BWindow::EndDrawing() {
  --handlerDepth_;
}
