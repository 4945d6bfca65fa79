#pragma once
// MsgHeaderView: the header panel of a message window. It lays out the From, To and Subject
// rows (names, addresses, the Written and Changed times, the flags indicator) from a design
// 400 pixels wide whose columns all grow by one factor, the smallest that fits the labels, a
// time and an address in the default font; the body goes into the panel below the rows.

#include "interface/View.h"

class BStringView;
class BTextControl;
class CompletingField;
struct FidoMessage;

class MsgHeaderView : public BView {
 public:
  // The panel as wide as the design grows in the default font; the rows are made once it is in
  // its window, so they take the window's font.
  explicit MsgHeaderView(BRect frame);
  static float DesignWidth();
  // The narrowest panel that keeps every label and has room for a name of some sixteen
  // characters in the name fields (which alone shrink with the window).
  static float SmallestWidth();

  void AttachedToWindow() override;

  // Where the body begins, below the rows.
  float BodyTop() const { return bodyTop_; }
  // Shows the record's header: names, addresses, subject and times.
  void ShowHeader(const FidoMessage& msg);
  // The flags indicator: U, E, K and F for the flags that are set.
  void ShowFlags(uint16 flags);
  // The names, addresses and subject can be typed in only while editing; otherwise they read
  // as plainly as when editing and can be selected and copied.
  void SetEditable(bool editable);
  // Takes the typed names, addresses and subject into the record (limits in characters).
  void TakeFields(FidoMessage* msg) const;

  // Shows what the nodelist says of the To address in the place of the Changed time, which a
  // message being written has not; null gives the place back to the time.
  void ShowToDetail(const char* text);
  const char* ToDetail() const;

  BTextControl* ToName() const;
  CompletingField* ToNameField() const { return toName_; }
  BTextControl* ToAddr() const { return toAddr_; }
  BTextControl* Subject() const { return subject_; }

 private:
  void BuildRows();

  BTextControl* fromName_ = nullptr;
  BTextControl* fromAddr_ = nullptr;
  CompletingField* toName_ = nullptr;
  BTextControl* toAddr_ = nullptr;
  BTextControl* subject_ = nullptr;
  BTextControl* written_ = nullptr;
  BTextControl* changed_ = nullptr;
  BStringView* flags_ = nullptr;
  BStringView* toDetail_ = nullptr;
  float bodyTop_ = 0;
};
