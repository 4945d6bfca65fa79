// What one window means for another goes through the application: a list's read request to a
// message window of its area, a message window's next and previous to the list of its area;
// and the point's area defaults reach every message and list window, again when they change.

#include "ReaderFixture.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/MsgListWin.h"
#include "testing/ControlDriver.h"

namespace {

class RoutingTest : public ReaderTest {
 protected:
  entry_ref AreaRef(const char* area) {
    std::filesystem::create_directories(programs_->Path("Areas") + "/" + area);
    BEntry entry((programs_->Path("Areas") + "/" + area).c_str());
    entry_ref ref;
    EXPECT_EQ(entry.GetRef(&ref), B_OK);
    return ref;
  }
  // A message of `area` the point has read already; its file.
  entry_ref SaveIn(const char* area, const char* subject) {
    AreaRef(area);
    return SaveMessage(subject, area, 0);
  }
  MsgListWin* OpenList(const char* area) {
    entry_ref ref = AreaRef(area);
    auto* list = new MsgListWin(nullptr, &ref);
    EXPECT_TRUE(driver_->WaitFor([&] { return driver_->RunUntilIdle() && list->IsSettled(); }));
    return list;
  }
  void Select(MsgListWin* list, int32 row) {
    list->Lock();
    list->List()->Select(row);
    list->Unlock();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  void Close(BWindow* window) {
    driver_->CloseWindow(window);
    ASSERT_TRUE(driver_->WaitFor([&] {
      const std::vector<BWindow*> open = driver_->Windows();
      return std::find(open.begin(), open.end(), window) == open.end();
    }));
  }
  void WriteDefaultName(const char* name) {
    BMessage settings = SetupSettings();
    settings.AddString(DEFAULT_YOURNAME, name);
    WriteSettings(settings);
  }
};

TEST_F(RoutingTest, AListsReadGoesToTheFirstMessageWindowOfItsAreaElseToTheCurrentOne) {
  StartReader();
  MsgWin* current = Current();
  const entry_ref inTest = SaveIn("FIDO.TEST", "t");
  const entry_ref inFido = SaveIn("FIDO", "f");
  SaveIn("FIDO", "g");
  MsgListWin* list = OpenList("FIDO");
  // A window of FIDO.TEST counts for FIDO too (its area begins with "FIDO"); of two windows
  // the first in the application's order takes the request.
  auto* testWin = new MsgWin(nullptr, const_cast<entry_ref*>(&inTest));
  auto* fidoWin = new MsgWin(nullptr, const_cast<entry_ref*>(&inFido));
  ASSERT_TRUE(driver_->RunUntilIdle());
  MessageTap* currentTap = Tap(current);
  MessageTap* testTap = Tap(testWin);
  MessageTap* fidoTap = Tap(fidoWin);

  Select(list, 0);
  EXPECT_EQ(testTap->Count('ARMS'), 1);
  EXPECT_EQ(fidoTap->Count('ARMS'), 0);
  EXPECT_EQ(currentTap->Count('ARMS'), 0);
  EXPECT_STREQ(testWin->Message().area, "FIDO");

  Close(testWin);
  Select(list, 1);
  EXPECT_EQ(fidoTap->Count('ARMS'), 1);
  EXPECT_EQ(currentTap->Count('ARMS'), 0);

  // With no window of the area the current message window shows it.
  Close(fidoWin);
  Select(list, 0);
  EXPECT_EQ(currentTap->Count('ARMS'), 1);
  EXPECT_STREQ(current->Message().area, "FIDO");
}

TEST_F(RoutingTest, NextAndPreviousOfAMessageWindowGoToTheListOfItsAreaOnly) {
  StartReader();
  const entry_ref shown = SaveIn(kArea, "a");
  SaveIn(kArea, "b");
  SaveIn("OTHER", "o");
  MsgListWin* other = OpenList("OTHER");
  MsgListWin* list = OpenList(kArea);
  MsgWin* window = Current();
  MessageTap* listTap = Tap(list);
  MessageTap* otherTap = Tap(other);
  Post(WithRef('ARMS', shown));
  ASSERT_STREQ(window->Message().area, kArea);

  for (const char* item : {"Next message", "Previous message", "Next new message"}) {
    ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", item}), B_OK);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  EXPECT_EQ(listTap->Count('ANMS'), 1);
  EXPECT_EQ(listTap->Count('APMS'), 1);
  EXPECT_EQ(listTap->Count('ANNM'), 1);
  // The other list hears nothing of it (the store's counts reach every window).
  auto routed = [otherTap] {
    return otherTap->Count('ANMS') + otherTap->Count('APMS') + otherTap->Count('ANNM') +
           otherTap->Count('APNM');
  };
  EXPECT_EQ(routed(), 0);
  // The list moved its selection, which showed the first row in the window of its area.
  EXPECT_EQ(list->List()->CurrentSelection(0), 0);

  // Without a list of the area the request goes nowhere.
  Close(list);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "Next message"}), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(routed(), 0);
}

TEST_F(RoutingTest, WindowsTheApplicationOpensOrHearsOfUseTheDefaultsAndHearOfChanges) {
  WriteDefaultName("Boris Point");
  StartReader();
  // A list the application opens marks the messages to the default name at its first read.
  const entry_ref newMessage = SaveMessage("new");
  Command('AMLW');
  MsgListWin* list = WindowsOf<MsgListWin>()[0];
  driver_->DropFiles(list, nullptr, {programs_->Path("Areas") + "/" + kArea});
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->RunUntilIdle() && list->IsSettled(); }));
  ASSERT_EQ(list->List()->CountItems(), 1);
  EXPECT_TRUE(static_cast<MsgItem*>(list->List()->ItemAt(0))->ToUser());

  // A file opened while no message window is open: the new window reads it with the defaults.
  Close(Current());
  Post(WithRef(B_REFS_RECEIVED, newMessage));
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->Message().flags, MSGF_UNANSWERED);

  // A window opened by someone else hears of the defaults when it tells the application it is
  // there, and every window hears again when the settings change.
  auto* other = new MsgWin(nullptr, nullptr);
  ASSERT_TRUE(driver_->RunUntilIdle());
  WriteDefaultName("Anna Sender");
  Command('AIMP');
  ASSERT_TRUE(WaitForExchangeEnd());
  const entry_ref answer = SaveMessage("answer", kArea, MSGF_NEW, "Anna Sender");
  BMessage read('ARMS');
  read.AddRef("refs", &answer);
  other->PostMessage(&read);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(other->Message().flags, MSGF_UNANSWERED);
}

}  // namespace
