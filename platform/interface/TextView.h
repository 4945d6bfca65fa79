#pragma once
// BTextView: a view of plain UTF-8 text that the user can read, select and (when editable)
// edit. Offsets are byte offsets into Text(). Lines wrap at the width of the text rectangle
// (the view's own width while no text rectangle was set); with word wrap off they run on.
// Scrolling goes through the scroll bars of a BScrollView or BScrollBar that target the view:
// the view keeps their range, steps and proportion in step with its text.
//
// Every change made through the view's calls (Insert, Delete, cutting and pasting) goes through
// the hooks InsertText() and DeleteText(), so a subclass sees and may refuse or alter it; the
// keys a user types are edited by the widget itself.
//
// Text runs give stretches of the text a font and colour of their own; a run lasts from its
// offset to the next run's offset (the last to the end of the text).
//
// The view handles the standard clipboard commands (B_CUT, B_COPY, B_PASTE, B_SELECT_ALL,
// B_UNDO) that menu items aim at it; cutting and pasting only while it is editable.

#include <string>
#include <vector>

#include "interface/View.h"

class QTextEdit;

struct text_run {
  int32 offset = 0;  // byte offset where the run starts
  BFont font;
  rgb_color color = make_color(0, 0, 0, 255);
};

struct text_run_array {
  std::vector<text_run> runs;  // ordered by offset
  int32 Count() const { return static_cast<int32>(runs.size()); }
};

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
  void SetText(const char* text, int32 length, const text_run_array* runs);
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
  // Lines are text lines counted from 0, as CountLines() counts them. Points are in the text's
  // own coordinates: (0, 0) is the top left of the text, wherever it is scrolled to.
  int32 LineAt(int32 offset) const;
  int32 LineAt(BPoint point) const;
  int32 OffsetAt(int32 line) const;  // the line's first byte; TextLength() past the last line
  int32 OffsetAt(BPoint point) const;
  // The top left of the character at the offset; `height` (if given) gets its line's height.
  BPoint PointAt(int32 offset, float* height = nullptr) const;
  // Puts the caret at the start of the line and scrolls it into view.
  void GoToLine(int32 line);
  int32 CurrentLine() const;  // the caret's line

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

  // Text runs: the runs of [start, end), or gives that stretch the runs (offsets in the array
  // count from `start`).
  text_run_array RunArray(int32 start, int32 end) const;
  void SetRunArray(int32 start, int32 end, const text_run_array* runs);

  // Clipboard.
  void Cut();
  void Copy();
  void Paste();

  // The Qt editor (interface kit internals and the test driver).
  QTextEdit* Editor() const { return edit_; }

 protected:
  void FrameChanged(BRect oldFrame, BRect newFrame) override;
  // Hooks through which every insertion and deletion made by the view's calls passes; the
  // defaults change the text. `offset` and the ends are byte offsets.
  virtual void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs);
  virtual void DeleteText(int32 fromOffset, int32 toOffset);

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
