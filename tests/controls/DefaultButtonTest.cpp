// The window's default button answers Return after the focused field has committed, but not in a
// text view, on another button or with Command held; and a text field that takes at most so many
// characters cuts every way text comes in, never inside a character.

#include <QLineEdit>

#include "ControlsFixture.h"
#include "interface/Button.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"
#include "testing/ControlDriver.h"

class DefaultButtonTest : public ControlsTest {
 protected:
  void Build() {
    window = NewWindow();
    field = new BTextControl(BRect(5, 5, 300, 25), "field", "Field", "", new BMessage('fld'));
    text = new BTextView(BRect(5, 30, 300, 90), "text", BRect(0, 0, 290, 60), B_FOLLOW_LEFT_TOP,
                         B_WILL_DRAW | B_NAVIGABLE);
    other = new BButton(BRect(5, 100, 105, 125), "other", "Other", new BMessage('oth'));
    save = new BButton(BRect(200, 100, 300, 125), "save", "Save", new BMessage('save'));
    window->Lock();
    window->AddChild(field);
    window->AddChild(text);
    window->AddChild(other);
    save->MakeDefault(true);  // before it joins: the window learns of it then
    window->AddChild(save);
    window->Unlock();
    ASSERT_TRUE(Settle(window));
  }

  void Focus(BView* view) {
    window->Lock();
    view->MakeFocus(true);
    window->Unlock();
    ASSERT_TRUE(Settle(window));
  }

  void Return(uint32 modifiers = 0) {
    ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Return, modifiers, "\r"), B_OK);
    ASSERT_TRUE(Settle(window));
  }

  RecorderWindow* window = nullptr;
  BTextControl* field = nullptr;
  BTextView* text = nullptr;
  BButton* other = nullptr;
  BButton* save = nullptr;
};

TEST_F(DefaultButtonTest, ReturnInAFieldCommitsItThenChoosesTheDefault) {
  Build();
  EXPECT_EQ(window->DefaultButton(), save);
  EXPECT_TRUE(save->IsDefault());
  ASSERT_EQ(ControlDriver::TypeText(field, "typed", false), B_OK);
  Return();
  ASSERT_TRUE(WaitFor([&] { return window->With('save').size() == 1; }));
  // The field's commit comes first, so the default's handler sees the committed text.
  std::vector<uint32> order;
  for (const BMessage& message : window->received) {
    if (message.what == 'fld' || message.what == 'save') order.push_back(message.what);
  }
  EXPECT_EQ(order, (std::vector<uint32>{'fld', 'save'}));
}

TEST_F(DefaultButtonTest, ReturnIsKeptWhereItMeansSomethingElse) {
  Build();
  Focus(text);
  Return();
  EXPECT_TRUE(window->With('save').empty()) << "Return in a text view starts a new line";
  EXPECT_STREQ(text->Text(), "\n");

  Focus(field);
  Return(B_COMMAND_KEY);
  EXPECT_TRUE(window->With('save').empty()) << "Command+Return is no plain Return";

  save->SetEnabled(false);
  Return();
  EXPECT_TRUE(window->With('save').empty()) << "a disabled default does nothing";
  save->SetEnabled(true);

  // Another default takes over; the old one is plain again.
  window->Lock();
  window->SetDefaultButton(other);
  window->Unlock();
  EXPECT_FALSE(save->IsDefault());
  EXPECT_TRUE(other->IsDefault());
  Return();
  EXPECT_EQ(window->With('oth').size(), 1u);
  EXPECT_TRUE(window->With('save').empty());

  // A default that leaves the window is not answered any more.
  window->Lock();
  window->RemoveChild(other);
  window->Unlock();
  EXPECT_EQ(window->DefaultButton(), nullptr);
  Return();
  EXPECT_EQ(window->With('oth').size(), 1u);
  delete other;
}

TEST_F(DefaultButtonTest, AFieldTakesAtMostItsCharacters) {
  window = NewWindow();
  field = new BTextControl(BRect(5, 5, 300, 25), "field", "Field", "0123456789", nullptr);
  window->Lock();
  window->AddChild(field);
  field->SetMaxChars(4);
  window->Unlock();
  EXPECT_STREQ(field->Text(), "0123") << "text already there is cut";
  EXPECT_EQ(field->LineEdit()->text().toStdString(), "0123");

  struct Case {
    const char* set;
    const char* shown;
  } cases[] = {
      {"abcdefg", "abcd"},
      {"äöüßx", "äöüß"},
      {"a😀b😀c", "a😀b😀"},  // characters outside the 16-bit plane count once
      {"ab", "ab"},
  };
  for (const Case& c : cases) {
    window->Lock();
    field->SetText(c.set);
    window->Unlock();
    EXPECT_EQ(std::string(field->Text()), c.shown) << c.set;
  }
  ASSERT_EQ(ControlDriver::TypeText(field, "xyz😀", false), B_OK);
  EXPECT_EQ(std::string(field->Text()), "abxy") << "typing stops at the limit";
  field->LineEdit()->insert(QString::fromUtf8("Q"));
  EXPECT_EQ(std::string(field->Text()), "abxy") << "so does pasting";

  window->Lock();
  field->SetMaxChars(0);
  field->SetText("no limit at all");
  window->Unlock();
  EXPECT_STREQ(field->Text(), "no limit at all");
}
