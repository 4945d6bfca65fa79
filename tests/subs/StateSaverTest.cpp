// The subscriptions window's state written by workers: the latest state of a file is the one
// that ends up in it however the workers run, what waits is what loading gives meanwhile, and an
// echo's area is made before the state that has read the robot's reply is written.

#include "subs/StateSaver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Worker.h"
#include "store/FidoArea.h"
#include "tests/store/MailSandbox.h"

namespace {

TEST(StateSaverTest, TheLatestStateIsWrittenAndReadBeforeItIsWritten) {
  MailSandbox sandbox("mobek-state-saver");
  ASSERT_TRUE(sandbox.Ready());
  FidoAddr node;
  node = "2:5020/1042";
  AreaDefaults defaults;
  defaults.yourAddr = "2:5020/1042.7";
  defaults.yourName = "Pyotr Point";
  const std::string path = sandbox.Root() + "/" + SubscriptionState::FileName(node);
  SubscriptionState state = SubscriptionState::Load("", node);
  for (int64 when = 1; when <= 50; ++when) {
    state.ListRequested(when);
    SaveStateLater(path, state,
                   when == 7 ? std::vector<std::string>{"RU.NEWECHO"} : std::vector<std::string>{},
                   defaults);
    // A window opened now sees the state on its way, not the file's older one.
    EXPECT_EQ(LoadLatestState(path, node).Requested(), when);
  }
  ASSERT_TRUE(Worker::WaitForAll(60 * 1000000LL));
  EXPECT_EQ(SubscriptionState::Load(path, node).Requested(), 50);
  EXPECT_EQ(LoadLatestState(path, node).Requested(), 50);
  // The area of the echo subscribed, with the point's defaults and the node it comes from.
  FidoArea area;
  ASSERT_EQ(area.Load("RU.NEWECHO"), B_OK);
  EXPECT_STREQ(area.exportAddr.ToText(), "2:5020/1042.0");
  EXPECT_STREQ(area.yourName, "Pyotr Point");
}

}  // namespace
