// The pictures of the message window in docs/: run with MOBEK_SCREENSHOT_DIR set to write
// them (under Xvfb for the desktop's own rendering); without it the case is skipped.

#include <cstdlib>
#include <string>

#include "MsgWinFixture.h"

namespace {

const char* const kCyrillicBody =
    "\nПривет, Пётр!\n\nПолучил твоё письмо о встрече поинтов в субботу. Я приду, и возьму с "
    "собой\nмодем, который обещал. Ελληνικά тоже показываются, как и 中文 и 😀.\n\n"
    "\x01MSGID: 2:5020/1.4 1a2b3c4d\n\x01REPLY: 2:5020/17 55aa55aa\n\x01"
    "CHRS: CP866 2\n"
    "С уважением,\nИван\n\n--- Mobek 1.2.0\n * Origin: Станция Ивана (2:5020/1.4)\n"
    "SEEN-BY: 5020/1 17 52 100\n\x01PATH: 5020/1 17\n";

class ScreenshotTest : public MsgWinTest {
 protected:
  std::string Dir() const {
    const char* dir = std::getenv("MOBEK_SCREENSHOT_DIR");
    return dir != nullptr ? dir : "";
  }
};

TEST_F(ScreenshotTest, MessageWindow) {
  if (Dir().empty()) GTEST_SKIP() << "MOBEK_SCREENSHOT_DIR not set";
  MakeArea("RU.FIDO", "Пётр Сидоров", "2:5020/17.4");
  entry_ref ref = Store("RU.FIDO", "2_5020_1.4 1a2b3c4d", "Иван Петров", "2:5020/1.4",
                        "Пётр Сидоров", "Встреча поинтов в субботу", kCyrillicBody, 0);
  MsgWin* window = Open(&ref);
  ASSERT_TRUE(driver_->GrabPng(window, Dir() + "/msgwin-cyrillic.png"));
  Menu(window, {"Window", "Show Kludges"});
  Menu(window, {"Window", "Show SEEN-BY"});
  ASSERT_TRUE(driver_->GrabPng(window, Dir() + "/msgwin-kludges-seenby.png"));
  // A reply as the user starts it, with the switches off.
  MsgWin* replying = Open(&ref);
  Menu(replying, {"File", "Reply to message"});
  ASSERT_TRUE(replying->IsEditing());
  ASSERT_TRUE(driver_->GrabPng(replying, Dir() + "/msgwin-reply.png"));
}

}  // namespace
