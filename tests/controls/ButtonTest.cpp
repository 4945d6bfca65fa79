// Buttons and static text: a click invokes with the button as source, a disabled button sends
// nothing; static text aligned in its frame.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "ControlsFixture.h"
#include "app/Messenger.h"
#include "interface/Button.h"
#include "interface/StringView.h"
#include "testing/ControlDriver.h"

class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, ClickInvokesAndDisabledSendsNothing) {
  RecorderWindow* window = NewWindow();
  auto* save = new BButton(BRect(5, 5, 105, 30), "save", "Save & Exit", new BMessage('save'));
  auto* cancel = new BButton(BRect(300, 5, 400, 30), "can", "Cancel & Exit", new BMessage('can'));
  window->AddChild(save);
  window->AddChild(cancel);
  float width = 0, height = 0;
  save->GetPreferredSize(&width, &height);
  EXPECT_GT(height, 10);
  // The '&' is shown, not taken as a mnemonic that would hide it behind an Alt shortcut.
  auto* saveWidget = qobject_cast<QPushButton*>(save->Widget());
  ASSERT_NE(saveWidget, nullptr);
  EXPECT_TRUE(saveWidget->shortcut().isEmpty());

  ASSERT_EQ(ControlDriver::ClickButton(window, "Save & Exit"), B_OK);
  ASSERT_TRUE(WaitFor([&] { return window->With('save').size() == 1; }));
  void* source = nullptr;
  window->With('save').front().FindPointer("source", &source);
  EXPECT_EQ(source, static_cast<void*>(save));

  cancel->SetEnabled(false);
  EXPECT_EQ(ControlDriver::ClickButton(window, "Cancel & Exit"), B_NOT_ALLOWED);
  EXPECT_EQ(ControlDriver::ClickButton(window, "Nothing"), B_NAME_NOT_FOUND);
  cancel->SetEnabled(true);
  ASSERT_EQ(ControlDriver::ClickButton(window, "Cancel & Exit"), B_OK);
  ASSERT_TRUE(WaitFor([&] { return window->With('can').size() == 1; }));
  EXPECT_EQ(window->With('save').size(), 1u);
}

namespace {

// The leftmost and rightmost columns that hold dark (text) pixels.
std::pair<int, int> InkColumns(const QImage& image) {
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if (QColor(image.pixel(x, y)).lightness() < 100) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

}  // namespace

TEST_F(ButtonTest, StringViewAlignsItsText) {
  RecorderWindow* window = NewWindow();
  auto* flags = new BStringView(BRect(0, 0, 199, 20), "flags", "ENU");
  window->AddChild(flags);
  struct Case {
    alignment align;
    int minLeft, maxRight;  // where the text may lie in the 200 columns
  } cases[] = {{B_ALIGN_LEFT, 0, 60}, {B_ALIGN_CENTER, 70, 130}, {B_ALIGN_RIGHT, 140, 199}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    flags->SetAlignment(c.align);
    EXPECT_EQ(flags->Alignment(), c.align);
    auto [left, right] = InkColumns(ControlDriver::Grab(flags));
    EXPECT_GE(left, c.minLeft);
    EXPECT_LE(right, c.maxRight);
    EXPECT_LT(left, right);
  }
  flags->SetText("UK");
  EXPECT_STREQ(flags->Text(), "UK");
  EXPECT_EQ(flags->Widget()->property("text").toString().toStdString(), "UK");
}

TEST_F(ButtonTest, AStringViewTooNarrowForItsTextEndsItInAnEllipsisAndShowsAllAsItsTip) {
  RecorderWindow* window = NewWindow();
  const std::string text =
      "+ 22:20 [2001] done (to 2:5020/1042@fidonet, OK, S/R: 1/2 (1310142/2069)";
  auto* line = new BStringView(BRect(0, 0, 79, 20), "binkd", text.c_str(),
                               B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  window->AddChild(line);
  EXPECT_STREQ(line->Text(), text.c_str());
  EXPECT_EQ(line->Widget()->toolTip().toStdString(), text);
  auto [left, right] = InkColumns(ControlDriver::Grab(line));
  EXPECT_LT(left, right);
  EXPECT_LE(right, 79) << "the text stays inside its frame";

  line->ResizeTo(1999, 20);
  EXPECT_EQ(line->Widget()->toolTip().toStdString(), "") << "all of it shows";
  line->SetText("short");
  line->ResizeTo(39, 20);
  EXPECT_EQ(line->Widget()->toolTip().toStdString(), "");
}

namespace {

// A window that quits when its button says so, as a dialog's "Cancel & Exit" does.
class QuitOnMessageWindow : public BWindow {
 public:
  QuitOnMessageWindow() : BWindow(BRect(100, 100, 299, 199), "quits", B_TITLED_WINDOW, 0) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == 'quit') {
      Quit();
      return;
    }
    BWindow::MessageReceived(message);
  }
};

}  // namespace

TEST_F(ButtonTest, ClickThatQuitsTheWindowReturnsWithoutTouchingIt) {
  auto* window = new QuitOnMessageWindow();
  window->AddChild(new BButton(BRect(5, 5, 105, 30), "close", "Close", new BMessage('quit')));
  window->Show();
  const BMessenger messenger(window);
  ASSERT_TRUE(messenger.IsValid());
  // Under AddressSanitizer a driver that looks at the deleted window fails here.
  EXPECT_EQ(ControlDriver::ClickButton(window, "Close"), B_OK);
  EXPECT_FALSE(messenger.IsValid());
}
