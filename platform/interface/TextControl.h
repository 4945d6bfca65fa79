#pragma once
// BTextControl: a label and a one-line text field beside it, the label taking the width up to
// the divider. The control posts its message when the user has changed the text and commits it
// (Enter, or the focus leaving the field); text set by SetText() sends nothing. The
// modification message, when set, is posted on every change the user makes.
//
// With HideTyping(true) the field shows a bullet for each character; the text stays readable
// through Text() only, never from the widget, the clipboard or a drag.

#include <memory>
#include <string>

#include "interface/Control.h"

class QLabel;
class QLineEdit;

class BTextControl : public BControl {
 public:
  BTextControl(BRect frame, const char* name, const char* label, const char* text,
               BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BTextControl() override;

  virtual void SetText(const char* text);
  const char* Text() const { return text_.c_str(); }
  int32 TextLength() const { return static_cast<int32>(text_.size()); }

  void SetDivider(float xCoordinate);
  float Divider() const { return divider_; }
  void SetAlignment(alignment forLabel, alignment forText);

  void SetModificationMessage(BMessage* message);
  BMessage* ModificationMessage() const { return modificationMessage_.get(); }

  // At most `count` characters (Unicode code points) are taken, typed, pasted or set; longer
  // text is cut at a character boundary. 0: no limit.
  void SetMaxChars(int32 count);
  int32 MaxChars() const { return maxChars_; }
  void HideTyping(bool hide);
  bool IsTypingHidden() const { return hidden_; }

  // A field that is not editable shows its text in the normal colours, and it can still be
  // selected and copied, but not changed. Editable unless told otherwise.
  void MakeEditable(bool editable = true);
  bool IsEditable() const;

  void SetEnabled(bool enabled) override;
  void MakeFocus(bool focus = true) override;
  void GetPreferredSize(float* width, float* height) override;
  void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

  // The Qt field (interface kit internals and the test driver).
  QLineEdit* LineEdit() const { return edit_; }

 protected:
  QWidget* FocusWidget() const override;
  void LabelChanged() override;
  void FrameChanged(BRect oldFrame, BRect newFrame) override;

 private:
  void LayOut();
  void Commit();

  QLabel* label_;
  QLineEdit* edit_;
  std::string text_;
  float divider_ = 0;
  bool changed_ = false;  // edited by the user since the last commit or SetText()
  bool hidden_ = false;
  int32 maxChars_ = 0;
  std::unique_ptr<BMessage> modificationMessage_;
};
