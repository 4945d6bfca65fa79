// Input: keys reach the focus view's KeyDown() as the kit's bytes, Command shortcuts reach
// their targets, and clicks reach MouseDown() in view coordinates.

#include <QLineEdit>
#include <QPushButton>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "interface/View.h"

namespace {

class InputView : public BView {
 public:
  InputView(BRect frame, const char* name)
      : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE) {}
  void KeyDown(const char* bytes, int32 numBytes) override {
    keys.emplace_back(bytes, numBytes);
    modifiers.push_back(Window()->CurrentMessage()->GetInt32("modifiers", -1));
  }
  void MouseDown(BPoint where) override {
    downs.push_back(where);
    GetMouse(&mouseAt, &buttons);
  }
  void MouseUp(BPoint where) override { GetMouse(&mouseAt, &buttons); }
  std::vector<std::string> keys;
  std::vector<int32> modifiers;
  std::vector<BPoint> downs;
  BPoint mouseAt;
  uint32 buttons = 99;
};

// A view that wraps a Qt line edit, as controls do.
class EditView : public BView {
 public:
  explicit EditView(BRect frame)
      : BView(frame, "edit", B_FOLLOW_NONE, B_NAVIGABLE, new QLineEdit()) {}
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(Widget()); }
};

// A view that wraps a Qt push button and may take its mouse hooks.
class ButtonView : public BView {
 public:
  ButtonView(bool hooks, bool passOn)
      : BView(BRect(0, 0, 79, 29), "button", B_FOLLOW_NONE, 0, new QPushButton("Press")),
        passOn_(passOn) {
    SetWantsMouseHooks(hooks);
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked,
                     [this] { ++clicks; });
  }
  void MouseDown(BPoint where) override {
    ++hookCalls;
    if (passOn_) BView::MouseDown(where);
  }
  void MouseUp(BPoint where) override {
    if (passOn_) BView::MouseUp(where);
  }
  int clicks = 0;
  int hookCalls = 0;

 private:
  bool passOn_;
};

}  // namespace

struct MouseHookCase {
  const char* name;
  bool hooks;
  bool passOn;
  int hookCalls;
  int clicks;
};

class MouseHookTest : public GuiTest, public ::testing::WithParamInterface<MouseHookCase> {};

TEST_P(MouseHookTest, WrappedWidgetGetsTheMouseAsTheHooksSay) {
  const MouseHookCase& c = GetParam();
  auto* window = new RecordingWindow("hooks");
  auto* button = new ButtonView(c.hooks, c.passOn);
  window->AddChild(button);
  window->Show();
  driver_->Click(button, BPoint(20, 10));
  EXPECT_EQ(button->hookCalls, c.hookCalls);
  EXPECT_EQ(button->clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(Hooks, MouseHookTest,
                         ::testing::Values(MouseHookCase{"Direct", false, false, 0, 1},
                                           MouseHookCase{"HookPassesOn", true, true, 1, 1},
                                           MouseHookCase{"HookKeepsIt", true, false, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  int qtKey;
  const char* text;
  uint32 modifiers;
  std::string bytes;
};

class KeyBytesTest : public GuiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyBytesTest, FocusViewGetsKitBytes) {
  const KeyCase& c = GetParam();
  auto* window = new RecordingWindow("keys");
  auto* other = new InputView(BRect(60, 0, 99, 39), "other");
  auto* view = new InputView(BRect(0, 0, 39, 39), "focus");
  window->AddChild(other);
  window->AddChild(view);
  window->Show();
  view->MakeFocus();
  EXPECT_TRUE(view->IsFocus());
  EXPECT_EQ(window->CurrentFocus(), view);
  driver_->SendKey(window, c.qtKey, c.modifiers, c.text);
  EXPECT_EQ(view->keys, std::vector<std::string>{c.bytes});
  EXPECT_EQ(view->modifiers, std::vector<int32>{static_cast<int32>(c.modifiers)});
  EXPECT_TRUE(other->keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyBytesTest,
    ::testing::Values(KeyCase{"Letter", Qt::Key_A, "a", 0, "a"},
                      KeyCase{"ShiftedLetter", Qt::Key_A, "A", B_SHIFT_KEY, "A"},
                      KeyCase{"Return", Qt::Key_Return, "\r", 0, "\n"},
                      KeyCase{"Backspace", Qt::Key_Backspace, "\b", 0, "\x08"},
                      KeyCase{"Escape", Qt::Key_Escape, "\x1b", 0, "\x1b"},
                      KeyCase{"LeftArrow", Qt::Key_Left, "", 0, "\x1c"},
                      KeyCase{"DownArrow", Qt::Key_Down, "", 0, "\x1f"},
                      KeyCase{"Delete", Qt::Key_Delete, "\x7f", 0, "\x7f"},
                      KeyCase{"PageDown", Qt::Key_PageDown, "", 0, "\x0c"},
                      KeyCase{"Umlaut", Qt::Key_Adiaeresis, "\xc3\xa4", 0, "\xc3\xa4"},
                      KeyCase{"AltLetter", Qt::Key_X, "x", B_CONTROL_KEY, "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, WrappedWidgetGetsKeysThroughTheQueue) {
  auto* window = new RecordingWindow("edit");
  auto* edit = new EditView(BRect(0, 0, 119, 24));
  window->AddChild(edit);
  window->Show();
  edit->MakeFocus();
  driver_->TypeText(window, "Hi there");
  EXPECT_EQ(edit->Edit()->text().toStdString(), "Hi there");
  driver_->SendKey(window, Qt::Key_Backspace, 0, "\b");
  EXPECT_EQ(edit->Edit()->text().toStdString(), "Hi ther");
}

TEST_F(GuiTest, ShortcutsReachTheirTargets) {
  auto* window = new RecordingWindow("shortcuts");
  auto* view = new InputView(BRect(0, 0, 39, 39), "focus");
  window->AddChild(view);
  window->Show();
  view->MakeFocus();
  window->AddShortcut('S', 0, new BMessage('SAVE'));
  window->AddShortcut('S', B_SHIFT_KEY, new BMessage('SALL'));
  window->AddShortcut('N', 0, new BMessage('NEWW'), app_.get());
  EXPECT_TRUE(window->HasShortcut('s', 0));
  driver_->PressShortcut(window, 's');
  driver_->PressShortcut(window, 'S', B_SHIFT_KEY);
  driver_->PressShortcut(window, 'n');
  EXPECT_EQ(window->handled, (std::vector<uint32>{'SAVE', 'SALL'}));
  EXPECT_EQ(app_->handled, std::vector<uint32>{'NEWW'});
  // A shortcut's key is not typed into the view; a key with no shortcut is.
  EXPECT_TRUE(view->keys.empty());
  driver_->PressShortcut(window, 'k');
  EXPECT_EQ(view->keys, std::vector<std::string>{"k"});
  window->RemoveShortcut('S', 0);
  driver_->PressShortcut(window, 's');
  EXPECT_EQ(window->handled.size(), 2u);
}

TEST_F(GuiTest, ClickReachesMouseDownInViewCoordinates) {
  auto* window = new RecordingWindow("mouse");
  auto* view = new InputView(BRect(20, 30, 79, 89), "mouse");
  window->AddChild(view);
  window->Show();
  driver_->Click(view, BPoint(5, 7));
  ASSERT_EQ(view->downs.size(), 1u);
  EXPECT_EQ(view->downs[0], BPoint(5, 7));
  EXPECT_EQ(window->FindView(BPoint(25, 37)), view);
  // Scrolling moves the view's coordinates: the same spot now reads 10 further.
  view->ScrollTo(BPoint(0, 10));
  driver_->Click(view, BPoint(5, 17));
  ASSERT_EQ(view->downs.size(), 2u);
  EXPECT_EQ(view->downs[1], BPoint(5, 17));
}

TEST_F(GuiTest, GetMouseReadsThePointerAndButtons) {
  auto* window = new RecordingWindow("pointer");
  auto* view = new InputView(BRect(20, 30, 79, 89), "mouse");
  window->AddChild(view);
  window->Show();
  driver_->Press(view, BPoint(8, 9));
  EXPECT_EQ(view->buttons, static_cast<uint32>(B_PRIMARY_MOUSE_BUTTON));
  EXPECT_EQ(view->mouseAt, BPoint(8, 9));
  driver_->Release(view, BPoint(12, 3));
  EXPECT_EQ(view->buttons, 0u);
  EXPECT_EQ(view->mouseAt, BPoint(12, 3));
}
