// Labelled text fields: which user actions commit (and post the field's message), the
// modification message, the label and divider, and fields that hide what is typed.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "ControlsFixture.h"
#include "interface/TextControl.h"
#include "testing/ControlDriver.h"

using ControlDriver::LeaveField;
using ControlDriver::ShownText;
using ControlDriver::TypeText;

namespace {

// Returns the field under test, which posts 'chg'. The second field has no message, so a 'chg' in
// the window can only come from the first.
BTextControl* AddField(BWindow* window, const char* label, BRect frame = BRect(5, 5, 300, 30)) {
  auto* field = new BTextControl(frame, "field", label, "", new BMessage('chg'));
  window->AddChild(field);
  // A second field to take the focus away.
  window->AddChild(new BTextControl(BRect(5, 40, 300, 65), "other", "Other", "", nullptr));
  return field;
}

}  // namespace

class TextControlTest : public ControlsTest {};

// A commit posts only if the user has typed since the last one. Text set by the program doesn't
// count as a change, and leaving the field commits just as Enter does.
TEST_F(TextControlTest, CommitPostsTheMessageOnlyAfterAChange) {
  struct Case {
    const char* name;
    std::function<void(BTextControl*)> act;
    size_t messages;
    const char* text;
  } cases[] = {
      {"typed and Enter", [](BTextControl* f) { TypeText(f, "Fido", true); }, 1, "Fido"},
      {"cleared, retyped with spaces",
       [](BTextControl* f) {
         // Text set and cleared by the program first must neither post a message of its own nor
         // stop the typed text from posting one.
         f->SetText("Point of Test");
         f->SetText("");
         TypeText(f, "Point of Test 2", true);
       },
       1, "Point of Test 2"},
      {"typed, focus left",
       [](BTextControl* f) {
         TypeText(f, "abc", false);
         LeaveField(f);
       },
       1, "abc"},
      {"typed, no commit", [](BTextControl* f) { TypeText(f, "abc", false); }, 0, "abc"},
      {"Enter without typing", [](BTextControl* f) { TypeText(f, "", true); }, 0, ""},
      {"set by code, then Enter",
       [](BTextControl* f) {
         f->SetText("from code");
         TypeText(f, "", true);
       },
       0, "from code"},
      {"typed, Enter twice",
       [](BTextControl* f) {
         // The first Enter posts and uses up the change, so the second finds nothing new and the
         // count stays at 1.
         TypeText(f, "x", true);
         TypeText(f, "", true);
       },
       1, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own window and field, so messages and typing from one case can't be
    // counted in the next.
    RecorderWindow* window = NewWindow(c.name);
    BTextControl* field = AddField(window, "Origin (system name)");
    c.act(field);
    ASSERT_TRUE(Settle(window));
    // Commits post to the window's queue; the settle above has dispatched them.
    auto sent = window->With('chg');
    EXPECT_EQ(sent.size(), c.messages);
    EXPECT_STREQ(field->Text(), c.text);
    // Cases that expect no message have no sender to look at.
    if (!sent.empty()) {
      void* source = nullptr;
      ASSERT_EQ(sent.front().FindPointer("source", &source), B_OK);
      // The receiver gets the field itself and can read its text through it.
      EXPECT_EQ(source, static_cast<void*>(field));
      EXPECT_STREQ(static_cast<BTextControl*>(source)->Text(), c.text);
    }
  }
}

TEST_F(TextControlTest, ModificationMessageFollowsEveryKey) {
  RecorderWindow* window = NewWindow();
  BTextControl* field = AddField(window, "Your name");
  field->SetModificationMessage(new BMessage('modf'));
  // Three characters but four bytes, as "Å" takes two in UTF-8. Three messages therefore mean one
  // for each key, not one for each byte.
  ASSERT_EQ(TypeText(field, "Åse", false), B_OK);
  EXPECT_TRUE(WaitFor([&] { return window->With('modf').size() == 3; }));
  EXPECT_STREQ(field->Text(), "Åse");
  // Nothing was committed, so the field's own message must not have been sent.
  EXPECT_TRUE(window->With('chg').empty());
  field->SetText("quiet");
  // A message that must not come can't be waited for. The queue is settled first, and then the
  // count must still be 3.
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(window->With('modf').size(), 3u);
}

TEST_F(TextControlTest, LabelTakesTheWidthUpToTheDivider) {
  RecorderWindow* window = NewWindow();
  BTextControl* field = AddField(window, "Subject");
  field->SetDivider(50);
  auto* label = field->Widget()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Subject");
  EXPECT_EQ(label->width(), 50);
  EXPECT_EQ(field->LineEdit()->x(), 50);
  // The frame runs from 5 to 300 with both edges included, which makes 296 pixels. The label takes
  // 50 and the line edit the other 246.
  EXPECT_EQ(field->LineEdit()->width(), 296 - 50);
  field->ResizeTo(395, 25);
  // ResizeTo() takes the distance between the edges, so 395 means 396 pixels. The divider stays at
  // 50 and the line edit gets all the extra width.
  EXPECT_EQ(field->LineEdit()->width(), 396 - 50);
  float width = 0, height = 0;
  field->GetPreferredSize(&width, &height);
  EXPECT_GT(height, 10);
}

// Hiding affects only what is shown and copied: Text() and the commit message work as in any other
// field.
TEST_F(TextControlTest, HiddenTypingShowsBulletsAndNeverTheText) {
  RecorderWindow* window = NewWindow();
  BTextControl* field = AddField(window, "Package password");
  field->HideTyping(true);
  const std::string secret = "s3cr3t";
  ASSERT_EQ(TypeText(field, secret.c_str(), true), B_OK);
  EXPECT_EQ(field->Text(), secret);
  ASSERT_TRUE(WaitFor([&] { return window->With('chg').size() == 1; }));

  QString shown = QString::fromStdString(ShownText(field));
  // One shown character for each typed one. Sizes can be compared directly because the typed text
  // is plain ASCII.
  EXPECT_EQ(shown.size(), static_cast<int>(secret.size()));
  for (char c : secret) EXPECT_FALSE(shown.contains(QLatin1Char(c))) << c;
  // Copying out of the field gives nothing away.
  QApplication::clipboard()->setText("before");
  // The clipboard was given a known text just before, so a copy that wrote anything, even bullets,
  // would show up as a difference.
  field->LineEdit()->selectAll();
  field->LineEdit()->copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");

  // The real text has to come back, which shows that hiding did not replace it.
  field->HideTyping(false);
  EXPECT_EQ(ShownText(field), secret);
}

TEST_F(TextControlTest, TabSkipsFieldsWithoutKeyboardNavigation) {
  RecorderWindow* window = NewWindow();
  auto* from = new BTextControl(BRect(5, 5, 300, 30), "from", "From", "", nullptr);
  // The flags are given in full here to leave out B_NAVIGABLE. The other two fields use the
  // default flags.
  auto* subject = new BTextControl(BRect(5, 40, 300, 65), "subject", "Subject", "", nullptr,
                                   B_FOLLOW_LEFT_TOP, B_WILL_DRAW);
  auto* to = new BTextControl(BRect(5, 75, 300, 100), "to", "To", "", nullptr);
  window->AddChild(from);
  window->AddChild(subject);
  window->AddChild(to);
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  from->MakeFocus();
  // The Tab must start from this field, so the focus has to have arrived before the key is
  // pressed.
  ASSERT_TRUE(WaitFor([&] { return from->LineEdit()->hasFocus(); }));
  ControlDriver::PressKey(window, Qt::Key_Tab, 0, "\t");
  EXPECT_TRUE(WaitFor([&] { return to->LineEdit()->hasFocus(); }));
  // Checked after "to" has the focus, when the Tab has had its effect.
  EXPECT_FALSE(subject->LineEdit()->hasFocus());
  // A click (or the program) still puts the focus there, and the flag can come back.
  subject->MakeFocus();
  EXPECT_TRUE(WaitFor([&] { return subject->LineEdit()->hasFocus(); }));
  // Sets the whole group of flags, so B_WILL_DRAW has to be repeated to be kept.
  subject->SetFlags(B_WILL_DRAW | B_NAVIGABLE);
  from->MakeFocus();
  ControlDriver::PressKey(window, Qt::Key_Tab, 0, "\t");
  EXPECT_TRUE(WaitFor([&] { return subject->LineEdit()->hasFocus(); }));
}
