// A request to the node's AreaFix robot is stored on a worker: the application goes on handling
// other windows' commands while the disk is busy, and the asking window hears how it went.

#include <sqlite3.h>

#include <filesystem>

#include "ReaderFixture.h"
#include "shell/ReaderProtocol.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "tests/interface/RecordingWindow.h"

namespace {

class RobotRequestTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    BMessage settings = SetupSettings();
    settings.AddString(DEFAULT_YOURNAME, "Boris Point");
    settings.AddString(DEFAULT_YOURFIDO, "2:5020/1042.7");
    settings.AddString(DEFAULT_EXPORTTO, "2:5020/1042");
    settings.AddString(AREAFIX_PASSWORD, "robotpw");
    WriteSettings(settings);
  }
  static BMessage Request(BWindow* asker) {
    BMessage request(MSG_AREAFIX_REQUEST);
    request.AddMessenger(WINDOW, BMessenger(asker));
    request.AddString(AREAFIX_NODE, "2:5020/1042");
    request.AddString(AREAFIX_COMMANDS, "%LIST\n%QUERY\n");
    return request;
  }
};

// Another writer holds the attribute index, so storing the flagged request waits for it: the
// maintenance window still opens meanwhile, and the answer comes once the request is stored.
TEST_F(RobotRequestTest, StoringTheRequestWaitsOnAWorkerNotInTheApplication) {
  const std::string areas = programs_->Path("Areas");
  BVolume volume;
  ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
  ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
  StartReader();
  auto* asker = new RecordingWindow("asker");
  BMessage answer;
  bool answered = false;
  asker->actions[MSG_AREAFIX_SENT] = [&](BMessage* message) {
    answer = *message;
    answered = true;
  };
  asker->Show();
  sqlite3* index = nullptr;
  ASSERT_EQ(sqlite3_open((areas + "/.mobek-index").c_str(), &index), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(index, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  BMessage request = Request(asker);
  ASSERT_EQ(app_->PostMessage(&request), B_OK);
  ASSERT_EQ(app_->PostMessage(MSG_OPEN_MAINT_WINDOW), B_OK);
  const bool openedMeanwhile = driver_->WaitFor(
      [&] { return driver_->FindWindow("Message Maintanaince") != nullptr; }, 3000);
  const bool answeredMeanwhile = answered;
  sqlite3_exec(index, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(index);
  EXPECT_TRUE(openedMeanwhile) << "the application waited for the disk";
  EXPECT_FALSE(answeredMeanwhile) << "the window heard of a request not yet stored";

  driver_->AnswerAlert("OK");  // the summary of the export that follows
  ASSERT_TRUE(driver_->WaitFor([&] { return answered; }, 15000));
  EXPECT_EQ(answer.GetInt32(AREAFIX_STATUS, B_ERROR), B_OK)
      << answer.GetString(AREAFIX_PROBLEM, "");
  BMessenger routing;
  EXPECT_NE(answer.FindMessenger(WINDOW, &routing), B_OK)
      << "the routing field went on to the window";
  const std::string stored =
      areas + "/" + answer.GetString(SHOWN_AREA, "") + "/" + answer.GetString(AREAFIX_MSGID, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << stored;
  // The export that follows a stored request ends before the program folder goes.
  EXPECT_TRUE(WaitForThreadsGone("Mobek exporter", 15000));
}

}  // namespace
