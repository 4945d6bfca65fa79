#pragma once
// BControl: a view that the user sets (a button, a text field, ...) and that reports it by
// posting its message to its target. The posted copy carries "when" (system time) and "source"
// (a pointer to the control). Without a target set, the control's window is the target.
//
// Controls wrap a Qt widget; they live on the main thread like their window.

#include <string>

#include "interface/Invoker.h"
#include "interface/View.h"

enum : int32 { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BControl : public BView, public BInvoker {
 public:
  ~BControl() override;

  void AttachedToWindow() override;
  void MessageReceived(BMessage* message) override;

  virtual void SetLabel(const char* label);
  const char* Label() const { return label_.c_str(); }
  virtual void SetValue(int32 value);
  int32 Value() const { return value_; }
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }

  status_t Invoke(BMessage* message = nullptr) override;
  // Without B_NAVIGABLE, Tab passes the control by; a click still focuses it.
  void SetFlags(uint32 flags) override;

 protected:
  // `widget` renders the control; the view takes ownership of it.
  BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
           uint32 flags, QWidget* widget);

  // Called after the label changed, so that the subclass shows it.
  virtual void LabelChanged() {}
  // The widget that takes the keyboard focus (the wrapped widget unless a subclass says so).
  virtual QWidget* FocusWidget() const;
  // Applies B_NAVIGABLE to the focus widget; subclasses call it once their widgets exist.
  void ApplyNavigation();
  // Sets the value without calling SetValue() (for subclasses that follow their widget).
  void SetValueNoUpdate(int32 value) { value_ = value; }

  // Posts `message` to this control in its window's queue, so that work started by a Qt signal
  // runs as a handler of the window, one at a time with every other handler. Runs it at once
  // when the control is in no window.
  void PostToSelf(uint32 what);
  // The handler of such self-posted commands.
  virtual void SelfMessage(uint32 what) {}

 private:
  std::string label_;
  int32 value_ = 0;
  bool enabled_ = true;
};
