// Opening a message: it stops being new, and one to the user waits for an answer.

#include "store/OpenedMessage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/FidoMessage.h"

namespace {

TEST(MarkOpened, ClearsNewAndMarksMailToTheUserUnanswered) {
  const struct {
    const char* what;
    uint16 flags;
    const char* to;
    const char* yourName;
    bool changed;
    uint16 after;
  } cases[] = {
      {"to the user", MSGF_NEW, "Boris Point", "Boris Point", true, MSGF_UNANSWERED},
      {"letter case aside", MSGF_NEW | MSGF_KEEP, "ПЁТР", "пётр", true,
       MSGF_KEEP | MSGF_UNANSWERED},
      {"to someone else", MSGF_NEW, "All", "Boris Point", true, 0},
      {"no name of the user's", MSGF_NEW, "", "", true, 0},
      {"already read", MSGF_KEEP, "Boris Point", "Boris Point", false, MSGF_KEEP},
  };
  for (const auto& c : cases) {
    FidoMessage msg;
    msg.flags = c.flags;
    std::strcpy(msg.to, c.to);
    EXPECT_EQ(MarkOpened(&msg, c.yourName), c.changed) << c.what;
    EXPECT_EQ(msg.flags, c.after) << c.what;
  }
}

}  // namespace
