#pragma once
// BTextView: a view of plain UTF-8 text that the user can read, select and (when editable)
// edit. Offsets are byte offsets into Text(). Lines wrap at the width of the text rectangle
// (the view's own width while no text rectangle was set); with word wrap off they run on.
// Scrolling goes through the scroll bars of a BScrollView or BScrollBar that target the view:
// the view keeps their range, steps and proportion in step with its text.
//
// The view handles the standard clipboard commands (B_CUT, B_COPY, B_PASTE, B_SELECT_ALL,
// B_UNDO) that menu items aim at it; cutting and pasting only while it is editable.

#include <string>

#include "interface/View.h"

class QTextEdit;

class BTextView : public BView {
 public:
  BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
  ~BTextView() override;

  void MessageReceived(BMessage* message) override;
  void TargetedByScrollView(BScrollView* scrollView) override;
  void ScrollTo(BPoint where) override;
  void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
  void MakeFocus(bool focus = true) override;

  // Text.
  void SetText(const char* text);
  void SetText(const char* text, int32 length);
  const char* Text() const { return text_.c_str(); }
  int32 TextLength() const { return static_cast<int32>(text_.size()); }
  char ByteAt(int32 offset) const;
  void GetText(int32 offset, int32 length, char* buffer) const;  // NUL-terminates
  // Inserts at the caret (replacing the selection), or at a given offset.
  void Insert(const char* text);
  void Insert(const char* text, int32 length);
  void Insert(int32 offset, const char* text, int32 length);
  void Delete();  // the selection
  void Delete(int32 startOffset, int32 endOffset);
  int32 CountLines() const;  // text lines (a wrapped line counts once)
  float LineHeight() const;

  // Selection.
  void Select(int32 startOffset, int32 endOffset);
  void SelectAll();
  void GetSelection(int32* startOffset, int32* endOffset) const;
  void ScrollToSelection();
  void ScrollToOffset(int32 offset);

  // Behaviour.
  void MakeEditable(bool editable = true);
  bool IsEditable() const { return editable_; }
  void MakeSelectable(bool selectable = true);
  bool IsSelectable() const { return selectable_; }
  void SetWordWrap(bool wrap);
  bool DoesWordWrap() const { return wordWrap_; }
  void SetTextRect(BRect rect);
  BRect TextRect() const { return textRect_; }
  void SetFontAndColor(const BFont* font, uint32 mask = B_FONT_ALL,
                       const rgb_color* color = nullptr);

  // Clipboard.
  void Cut();
  void Copy();
  void Paste();

  // The Qt editor (interface kit internals and the test driver).
  QTextEdit* Editor() const { return edit_; }

 protected:
  void FrameChanged(BRect oldFrame, BRect newFrame) override;

 private:
  void UpdateWrap();
  void UpdateInteraction();
  void SyncScrollBars();
  void TextChangedInWidget();
  int ToQtPosition(int32 offset) const;
  int32 ToOffset(int position) const;

  QTextEdit* edit_;
  std::string text_;
  BRect textRect_;
  bool editable_ = true;
  bool selectable_ = true;
  bool wordWrap_ = true;
};
