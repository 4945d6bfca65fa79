// Text views: UTF-8 byte offsets for inserting, deleting and selecting; editable and
// selectable; the clipboard commands; wrapping at the text rectangle; fonts.

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "ControlsFixture.h"
#include "interface/TextView.h"
#include "testing/ControlDriver.h"

namespace {

// The text rectangle is as wide as the view and has no height of its own.
BTextView* AddTextView(BWindow* window, BRect frame = BRect(0, 0, 299, 199)) {
  auto* view = new BTextView(frame, "Body", BRect(0, 0, frame.Width(), 0), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_NAVIGABLE);
  window->AddChild(view);
  return view;
}

// Sends the command through the window's queue to the view instead of calling the view directly.
// Its effect shows only once the queue has run, so callers settle the window before they look.
void Post(BWindow* window, uint32 command, BHandler* target) {
  BMessage message(command);
  window->PostMessage(&message, target);
}

// Counts lines as shown, after wrapping. Each QTextBlock is one paragraph, and its layout holds
// one line for each row it wraps into. A block not laid out yet adds 0, which is why the caller
// waits for the number.
int VisualLines(BTextView* view) {
  QTextDocument* document = view->Editor()->document();
  int lines = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    lines += block.layout()->lineCount();
  return lines;
}

}  // namespace

class TextViewTest : public ControlsTest {};

TEST_F(TextViewTest, EditsUseByteOffsets) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  // "ü" and "ß" take two bytes, the emoji four (and two UTF-16 units in Qt).
  const char* start = "Grüße 😀 ok";
  // Each row edits what the one before left. The emoji fills bytes 8 to 12, and the three-byte "✓"
  // that replaces it leaves the caret at 11. Three bytes inserted in front move it to 14, and
  // deleting the 7 bytes of "Grüße" brings it back to 7. "✓" then starts at byte 4, so a selection
  // from 5, inside it, is widened to start at 4.
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* text;
    int32 selStart, selEnd;
  } cases[] = {
      {"set", [&] { view->SetText(start); }, start, 0, 0},
      {"select the emoji", [&] { view->Select(8, 12); }, start, 8, 12},
      {"replace the selection", [&] { view->Insert("✓"); }, "Grüße ✓ ok", 11, 11},
      // The caret moves with the text in front of it.
      {"insert at an offset", [&] { view->Insert(0, ">> ", 3); }, ">> Grüße ✓ ok", 14, 14},
      {"delete a range", [&] { view->Delete(3, 10); }, ">>  ✓ ok", 7, 7},
      {"offset inside a character", [&] { view->Select(5, 8); }, ">>  ✓ ok", 4, 8},
      {"delete the selection", [&] { view->Delete(); }, ">>  ok", 4, 4},
      {"select all", [&] { view->SelectAll(); }, ">>  ok", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_STREQ(view->Text(), c.text);
    EXPECT_EQ(view->TextLength(), static_cast<int32>(std::strlen(c.text)));
    EXPECT_EQ(ControlDriver::ShownText(view), c.text);
    // Starting from -1 shows whether GetSelection() wrote both ends.
    int32 from = -1, to = -1;
    view->GetSelection(&from, &to);
    EXPECT_EQ(from, c.selStart);
    EXPECT_EQ(to, c.selEnd);
  }
  // Left unset on purpose: the comparison below holds only if GetText() also writes the closing
  // zero after the two bytes.
  char buffer[8];
  view->GetText(0, 2, buffer);
  EXPECT_STREQ(buffer, ">>");
  EXPECT_EQ(view->ByteAt(4), 'o');
  // An offset past the end gives a zero byte.
  EXPECT_EQ(view->ByteAt(99), '\0');
}

TEST_F(TextViewTest, KeepsNoBreakSpacesAndLineBreaks) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  // The literal is split because a hex escape takes every hex digit that follows. In one piece,
  // "\xa0b" would be read as a single, too large character.
  const char* text =
      "a\xc2\xa0"
      "b\nc\n\nd";
  // Qt's toPlainText() turns no-break spaces into plain ones, so a Text() that merely passed its
  // result on would not match here.
  view->SetText(text);
  EXPECT_STREQ(view->Text(), text);
  // Three line breaks make four lines, the empty one included.
  EXPECT_EQ(view->CountLines(), 4);
}

// A read-only view refuses typing, cut and paste but still allows copying. The same actions are
// then repeated on the editable view, where they must work.
TEST_F(TextViewTest, EditableDecidesWhatKeysAndCommandsDo) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  view->SetText("keep");
  view->MakeEditable(false);
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  view->MakeFocus();
  view->Select(4, 4);
  ControlDriver::PressKey(window, Qt::Key_X, 0, "x");
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(view->Text(), "keep");

  QApplication::clipboard()->setText("pasted");
  // With everything selected, a cut would empty the text and a paste would replace it, so either
  // one getting through is visible.
  view->SelectAll();
  for (uint32 command : {uint32{B_CUT}, uint32{B_PASTE}}) Post(window, command, view);
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(view->Text(), "keep");
  // The selection is still in place, and the clipboard held "pasted" until now, so finding "keep"
  // there proves the copy.
  Post(window, B_COPY, view);
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "keep");

  view->MakeEditable(true);
  view->Select(4, 4);
  ControlDriver::PressKey(window, Qt::Key_S, 0, "s");
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(view->Text(), "keeps");
  QApplication::clipboard()->setText("!");
  Post(window, B_PASTE, view);
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(view->Text(), "keeps!");
  view->SelectAll();
  Post(window, B_CUT, view);
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(view->Text(), "");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "keeps!");
}

TEST_F(TextViewTest, WrapsAtTheTextRectangle) {
  RecorderWindow* window = NewWindow("wrap", BRect(100, 100, 699, 399));
  BTextView* view = AddTextView(window, BRect(0, 0, 499, 199));
  // With every character equally wide, the number of lines can be worked out from the width of the
  // whole text.
  view->SetFont(be_fixed_font);
  std::string line;
  for (int i = 0; i < 30; i++) line += "word ";
  view->SetText(line.c_str());
  float width = view->StringWidth(line.c_str());
  // The text must be wider than the view, or the last row would have nothing to wrap.
  ASSERT_GT(width, 499);
  // The text is 30 words of 5 characters, spaces included. Half its width holds 15 words, and the
  // added pixels leave room for rounding. A quarter is 37.5 characters: 7 words on a line give 5
  // lines and 8 words give 4, so both are accepted.
  struct Case {
    const char* name;
    bool wrap;
    float rectWidth;
    int minLines, maxLines;
  } cases[] = {
      {"wide rectangle", true, width + 20, 1, 1},
      {"half as wide", true, width / 2 + 10, 2, 2},
      {"a quarter", true, width / 4 + 10, 4, 5},
      {"no wrap", false, width / 4, 1, 1},
      {"no rectangle: the view's width", true, -1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->SetWordWrap(c.wrap);
    // A negative width stands for a default BRect, with which the view wraps at its own width.
    view->SetTextRect(c.rectWidth < 0 ? BRect() : BRect(0, 0, c.rectWidth, 0));
    ASSERT_TRUE(WaitFor([&] { return VisualLines(view) >= c.minLines; }));
    EXPECT_LE(VisualLines(view), c.maxLines);
  }
}

TEST_F(TextViewTest, FixedFontForAllProperties) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  view->SetFont(be_fixed_font, B_FONT_ALL);
  BFont font;
  view->GetFont(&font);
  EXPECT_EQ(font, *be_fixed_font);
  // QFontInfo describes the font Qt really found, not the one that was asked for.
  EXPECT_TRUE(QFontInfo(view->Editor()->document()->defaultFont()).fixedPitch());
  EXPECT_FLOAT_EQ(view->StringWidth("iiii"), view->StringWidth("WWWW"));
}

// A view that records what passes its hooks and refuses to delete from the start.
class HookedTextView : public BTextView {
 public:
  HookedTextView()
      : BTextView(BRect(0, 0, 299, 199), "Hooked", BRect(0, 0, 299, 0), B_FOLLOW_ALL, B_WILL_DRAW) {
  }
  std::vector<std::string> calls;

 protected:
  // The string is built from the byte count, so the log doesn't depend on the text ending in a
  // zero.
  void InsertText(const char* text, int32 length, int32 offset,
                  const text_run_array* runs) override {
    calls.push_back("insert " + std::string(text, length) + " at " + std::to_string(offset));
    BTextView::InsertText(text, length, offset, runs);
  }
  // Logs before deciding, so a refused delete is in the list too. Not calling the base class is
  // what refuses it.
  void DeleteText(int32 from, int32 to) override {
    calls.push_back("delete " + std::to_string(from) + "-" + std::to_string(to));
    if (from > 0) BTextView::DeleteText(from, to);
  }
};

TEST_F(TextViewTest, EditsPassTheHooks) {
  RecorderWindow* window = NewWindow();
  auto* view = new HookedTextView();
  window->AddChild(view);
  // SetText() leaves no entry in the log: the first one expected is the insert of "«".
  view->SetText("Ёж и уж");
  view->Insert(0, "«", 2);
  view->Select(2, 6);
  view->Insert("ЁЖ");  // replaces the selection: a delete, then an insert
  view->Delete(0, 2);  // refused by the hook
  EXPECT_STREQ(view->Text(), "«ЁЖ и уж");
  EXPECT_EQ(view->calls, (std::vector<std::string>{"insert « at 0", "delete 2-6", "insert ЁЖ at 2",
                                                   "delete 0-2"}));
  // The clipboard goes through the hooks too.
  view->calls.clear();
  view->Select(2, 6);
  view->Cut();
  // Puts the caret at the end, so the paste lands somewhere other than where the text was cut.
  view->Select(view->TextLength(), view->TextLength());
  view->Paste();
  EXPECT_EQ(view->calls.size(), 2u);
  EXPECT_EQ(view->calls[0], "delete 2-6");
  // After the cut 10 bytes remain. The pasted "ЁЖ" adds 4, so the length is now 14 and the insert
  // was at 14 - 4 = 10.
  EXPECT_EQ(view->calls[1], "insert ЁЖ at " + std::to_string(view->TextLength() - 4));
}

TEST_F(TextViewTest, LinesOffsetsAndPoints) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  view->SetText("первая\nвторая строка\n\nчетвёртая");
  // Cyrillic letters take two bytes. The first line fills 0 to 11 with its break at 12, so the
  // second starts at 13. Its break at 38 still belongs to it, 39 is the empty line, and the last
  // line starts at 40.
  struct Case {
    int32 offset;
    int32 line;
  } cases[] = {{0, 0}, {6, 0}, {13, 1}, {38, 1}, {39, 2}, {40, 3}, {view->TextLength(), 3}};
  for (const Case& c : cases) EXPECT_EQ(view->LineAt(c.offset), c.line) << c.offset;
  EXPECT_EQ(view->OffsetAt(0), 0);
  EXPECT_EQ(view->OffsetAt(1), 13);
  EXPECT_EQ(view->OffsetAt(2), 39);
  EXPECT_EQ(view->OffsetAt(3), 40);
  // A line number past the last gives the end of the text.
  EXPECT_EQ(view->OffsetAt(9), view->TextLength());
  float height = 0;
  const BPoint first = view->PointAt(0, &height);
  const BPoint second = view->PointAt(view->OffsetAt(1));
  EXPECT_GT(height, 0);
  EXPECT_EQ(second.x, first.x);
  // Neighbouring lines lie one line height apart, give or take a pixel of rounding.
  EXPECT_NEAR(second.y - first.y, height, 1);
  EXPECT_GT(view->PointAt(4).x, first.x);
  // A point in a line gives back an offset of that line.
  EXPECT_EQ(view->LineAt(BPoint(second.x + 1, second.y + height / 2)), 1);
  // Lines count from 0, so this is the last one, and the caret goes to its start at byte 40.
  view->GoToLine(3);
  EXPECT_EQ(view->CurrentLine(), 3);
  int32 from = 0, to = 0;
  view->GetSelection(&from, &to);
  EXPECT_EQ(from, 40);
}

TEST_F(TextViewTest, TextRunsColourStretches) {
  RecorderWindow* window = NewWindow();
  BTextView* view = AddTextView(window);
  text_run_array runs;
  text_run plain;
  plain.color = make_color(0, 0, 0);
  text_run red;
  red.offset = 10;  // after "Плохо"
  red.color = make_color(200, 0, 0);
  runs.runs = {plain, red};
  // The length is in bytes, like the run offsets: 10 for the first word, 1 for the space and 12
  // for the second, 23 in all.
  view->SetText("Плохо хорошо", static_cast<int32>(std::strlen("Плохо хорошо")), &runs);
  const text_run_array back = view->RunArray(0, view->TextLength());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.runs[0].offset, 0);
  EXPECT_EQ(back.runs[1].offset, 10);
  EXPECT_EQ(back.runs[1].color, make_color(200, 0, 0));
  // The range starts inside the red stretch, so its first run must already carry that colour
  // although the stretch began at 10.
  EXPECT_EQ(view->RunArray(12, 16).runs[0].color, make_color(200, 0, 0));
}
