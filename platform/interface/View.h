#pragma once
// BView: a rectangle of a window that draws itself and takes input, rendered by one QWidget.
//
// Geometry. Frame() is in the parent's coordinates (the window's content area for a view added
// to the window); Bounds() is in the view's own coordinates, whose left-top is (0, 0) until the
// view is scrolled. A view's edges follow its parent's edges on a parent resize as its
// resizing mode says (B_FOLLOW_*).
//
// Drawing. Qt asks a view to paint; the view then calls Draw(updateRect) with its window locked,
// with a painter current, so FillRect, DrawString and the other drawing calls render into the
// widget. Outside Draw() (and outside a PainterScope) the drawing calls do nothing. Draw() is
// not called while another handler of the same window is running: such a paint shows the view
// colour and the view is drawn again when the handler returns.
//
// Input. A window turns Qt input on a view into messages to its own queue (B_KEY_DOWN,
// B_MOUSE_DOWN, ..., see InterfaceDefs.h) and dispatches them to the view's hooks, so input
// hooks run one at a time with every other handler of the window.
//
// Views that wrap a Qt widget (controls) construct through the protected constructor that
// adopts the widget. For them the default KeyDown() hands the key to the Qt widget, which then
// edits, moves the cursor and so on as Qt does; a subclass that overrides KeyDown() and does not
// call the inherited one keeps the key from the widget. Mouse input on wrapped widgets goes to
// the widget directly (no MouseDown() hook) unless the subclass asks for mouse hooks with
// SetWantsMouseHooks(true).
//
// Ownership: a view owns its children and deletes them; a window owns the views added to it.
// A view deletes its widget.

#include <string>
#include <vector>

#include "app/Geometry.h"
#include "app/Handler.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"

class BMessage;
class BScrollBar;
class BScrollView;
class BWindow;
class QPainter;
class QWidget;

class BView : public BHandler {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  ~BView() override;  // removes the view from its parent first; deletes the children

  // Hooks. Called on the window's thread (the main thread) with the window locked.
  virtual void AttachedToWindow();  // after the view and its children joined a window
  virtual void AllAttached();       // after AttachedToWindow() of every descendant
  virtual void DetachedFromWindow();
  virtual void AllDetached();
  virtual void Draw(BRect updateRect);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
  // bytes: UTF-8 of the character typed, or one of the key codes of InterfaceDefs.h.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  // Only for views with B_FRAME_EVENTS; the width and height as Width()/Height() give them.
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void FrameMoved(BPoint newPosition);
  virtual void WindowActivated(bool active);
  // A scroll view that wraps this view tells it so (null when it lets go).
  virtual void TargetedByScrollView(BScrollView* scrollView);
  void MessageReceived(BMessage* message) override;

  // Hierarchy.
  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);  // the caller owns the child again
  bool RemoveSelf();
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* NextSibling() const;
  BView* PreviousSibling() const;
  // Searches this view's descendants (not the view itself) by name, depth first.
  BView* FindView(const char* name) const;
  // The parent view; null for a view added to the window directly, or not added at all.
  BView* Parent() const;
  BWindow* Window() const { return window_; }

  // Geometry.
  BRect Frame() const;
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);  // Width()/Height() values: 99 means 100 pixels
  void ResizeBy(float dw, float dh);
  virtual void GetPreferredSize(float* width, float* height);
  virtual void ResizeToPreferred();
  uint32 ResizingMode() const { return resizingMode_; }
  void SetResizingMode(uint32 mode) { resizingMode_ = mode; }
  uint32 Flags() const { return flags_; }
  virtual void SetFlags(uint32 flags);
  // Scrolling moves the view's coordinate origin: Bounds().LeftTop() becomes `where`.
  virtual void ScrollTo(BPoint where);
  void ScrollBy(float dx, float dy);
  BScrollBar* ScrollBar(orientation direction) const;  // the bar set by a scroll view, or null
  void SetScrollBar(orientation direction, BScrollBar* bar);  // for BScrollView and BScrollBar

  BPoint ConvertToScreen(BPoint point) const;
  BRect ConvertToScreen(BRect rect) const;
  BPoint ConvertFromScreen(BPoint point) const;
  BRect ConvertFromScreen(BRect rect) const;
  BPoint ConvertToParent(BPoint point) const;
  BRect ConvertToParent(BRect rect) const;
  BPoint ConvertFromParent(BPoint point) const;
  BRect ConvertFromParent(BRect rect) const;

  void Show();
  void Hide();
  bool IsHidden() const;

  // Colours. The view colour fills the background before Draw(); high and low colours are the
  // pens of the drawing calls.
  void SetViewColor(rgb_color color);
  void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    SetViewColor(make_color(r, g, b, a));
  }
  rgb_color ViewColor() const { return viewColor_; }
  void SetHighColor(rgb_color color) { highColor_ = color; }
  void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    highColor_ = make_color(r, g, b, a);
  }
  rgb_color HighColor() const { return highColor_; }
  void SetLowColor(rgb_color color) { lowColor_ = color; }
  void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { lowColor_ = make_color(r, g, b, a); }
  rgb_color LowColor() const { return lowColor_; }

  // Fonts. SetFont takes the attributes named by the mask from `font`. Inside Draw() it sets
  // the drawing font only: the widget's own font stays, and nothing is measured or drawn anew,
  // so a row drawn in bold asks for no further drawing.
  virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
  void GetFont(BFont* font) const { *font = font_; }
  void SetFontSize(float size);
  void GetFontHeight(font_height* height) const { font_.GetHeight(height); }
  float StringWidth(const char* string) const { return font_.StringWidth(string); }
  float StringWidth(const char* string, int32 length) const {
    return font_.StringWidth(string, length);
  }

  // Drawing, in the view's coordinates; effective inside Draw() or a PainterScope.
  void MovePenTo(BPoint where) { penLocation_ = where; }
  void MovePenTo(float x, float y) { penLocation_ = BPoint(x, y); }
  void MovePenBy(float dx, float dy) { penLocation_ = penLocation_ + BPoint(dx, dy); }
  BPoint PenLocation() const { return penLocation_; }
  void SetPenSize(float size) { penSize_ = size; }
  float PenSize() const { return penSize_; }
  void StrokeLine(BPoint to, const pattern& p = B_SOLID_HIGH);  // from the pen location
  void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
  void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
  void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
  void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
  void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
  void StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
  void FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
  // Draws with the high colour, the baseline's left end at `where` (or at the pen location),
  // and moves the pen to the end of the text.
  void DrawString(const char* string, BPoint where);
  void DrawString(const char* string, int32 length, BPoint where);
  void DrawString(const char* string);
  // Limits drawing to the rectangle (view coordinates) until called with null.
  void ConstrainClippingRegion(const BRect* rect);
  // Asks for a redraw of the rectangle (all of the bounds when none is given).
  void Invalidate(BRect rect);
  void Invalidate();

  // Focus and mouse.
  virtual void MakeFocus(bool focus = true);
  bool IsFocus() const;
  // The pointer's position in the view's coordinates and the buttons held. When
  // checkMessageQueue is true, input that the window system has already delivered is taken in
  // first, so a button released a moment ago reads as released.
  void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

  // Starts dragging a copy of the message. When it holds "refs", the files are offered to other
  // programs as text/uri-list; our own windows get the whole message back. The rectangle, in
  // view coordinates, is the outline that is dragged; replyTo is not used.
  void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = nullptr);

  // The Qt widget that renders this view (interface kit internals, controls and the test
  // driver).
  QWidget* Widget() const { return widget_; }
  // The view that a Qt widget belongs to (the widget itself or its nearest ancestor with a
  // view), or null.
  static BView* ViewForWidget(const QWidget* widget);

  // Makes a painter current for the drawing calls, for code that paints outside Draw() (a
  // control that draws list items from a Qt paint event, for example). Nests.
  class PainterScope {
   public:
    PainterScope(BView* view, QPainter* painter);
    ~PainterScope();
    PainterScope(const PainterScope&) = delete;
    PainterScope& operator=(const PainterScope&) = delete;

   private:
    BView* view_;
    QPainter* previous_;
  };

 protected:
  // For controls: the view renders through `widget`, which it takes ownership of. The widget's
  // geometry follows the view's frame; its font is set from SetFont().
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, QWidget* widget);

  // Called after every change of the frame (size or place), whatever the flags, so a subclass
  // can lay out what it wraps.
  virtual void FrameChanged(BRect oldFrame, BRect newFrame);
  // The widget that keys for this view go to by default (the adopted widget unless changed).
  void SetKeyTarget(QWidget* widget) { keyTarget_ = widget; }
  // Wrapped widgets get MouseDown/MouseUp/MouseMoved hooks too when set.
  void SetWantsMouseHooks(bool wants) { wantsMouseHooks_ = wants; }
  // True while the view's Draw() runs.
  bool IsDrawing() const { return painter_ != nullptr; }

 private:
  friend class BWindow;
  friend class ViewWidget;
  friend class WindowWidget;
  friend class InputRouter;

  void Init(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  void AttachToWindow(BWindow* window);  // recursive
  void DetachFromWindow();               // recursive
  void CallAttachedHooks();
  void CallDetachedHooks();
  void ParentResized(float dw, float dh);
  void SetFrame(BRect frame);
  void ApplyGeometry();
  void Paint(QPainter* painter, BRect updateRect);
  bool IsWrapper() const { return adopted_; }
  void HandleKeyMessage(BMessage* message);
  void HandleMouseMessage(BMessage* message);
  void ReplayKey(BMessage* message);
  void ReplayMouse(BMessage* message);

  QWidget* widget_ = nullptr;
  QWidget* keyTarget_ = nullptr;
  bool adopted_ = false;
  bool wantsMouseHooks_ = false;
  BWindow* window_ = nullptr;
  BView* parent_ = nullptr;  // also set for the window's top view
  std::vector<BView*> children_;
  BRect frame_;
  BPoint origin_;
  uint32 resizingMode_ = B_FOLLOW_LEFT_TOP;
  uint32 flags_ = 0;
  bool hidden_ = false;
  rgb_color viewColor_;
  rgb_color highColor_;
  rgb_color lowColor_;
  BFont font_;
  BPoint penLocation_;
  float penSize_ = 1;
  QPainter* painter_ = nullptr;
  BScrollBar* horizontalBar_ = nullptr;
  BScrollBar* verticalBar_ = nullptr;
  BMessage* replaying_ = nullptr;  // the key message whose KeyDown() is running
};
