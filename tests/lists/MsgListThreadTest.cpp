// The message list window and its worker on their threads (also run under ThreadSanitizer):
// rows handed over while the worker still merges them, rows let go while a job may still look
// at them (a new read, a closed window), and layouts worked out while several threads store.
// The windows are small: Qt converts large window images on threads of its own, whose locking
// the sanitizer cannot see.

#include <algorithm>
#include <thread>

#include "ListsFixture.h"
#include "lists/CmpItems.h"

namespace {

class MsgListThreadTest : public ListsTest {
 protected:
  MsgListWin* OpenSmall(const std::string& area, const ListOrder& order = ListOrder()) {
    BRect frame(10, 10, 209, 109);
    entry_ref ref = RefFor(areas_ + "/" + area);
    return new MsgListWin(&frame, &ref, AreaDefaults(), order);
  }
  void StoreMany(const std::string& area, int count, int from = 0) {
    for (int i = from; i < from + count; i++)
      Store(area, {.subject = "Topic " + std::to_string(i % 97), .written = 1000 + i});
  }
};

}  // namespace

TEST_F(MsgListThreadTest, ANewReadAndAClosedWindowLetGoOfRowsTheWorkerStillMerges) {
  MakeArea("FIDO");
  MakeArea("ECHO");
  StoreMany("FIDO", 3000);
  StoreMany("ECHO", 500);
  // Another area before the first read is done, twice, and a window closed mid-read.
  MsgListWin* window = OpenSmall("FIDO");
  driver_->DropFiles(window, window->List(), {areas_ + "/ECHO"});
  driver_->DropFiles(window, window->List(), {areas_ + "/FIDO"});
  MsgListWin* closed = OpenSmall("FIDO");
  ASSERT_TRUE(driver_->WaitFor([&] { return closed->List()->CountItems() > 0; }));
  closed->Lock();
  closed->Quit();
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(window->Title(), "FIDO");
  ASSERT_EQ(window->List()->CountItems(), 3000);
  std::vector<std::string> subjects = Subjects(window);
  EXPECT_TRUE(std::is_sorted(subjects.begin(), subjects.end(), [](const auto& a, const auto& b) {
    return CompareNatural(a.c_str(), b.c_str()) < 0;
  }));
}

TEST_F(MsgListThreadTest, RowsStayTrueToTheFilesWhileThreadsStoreAndTheOrderChanges) {
  MakeArea("FIDO");
  StoreMany("FIDO", 400);
  MsgListWin* window = OpenSmall("FIDO");
  ASSERT_TRUE(Settle(window));
  // Four threads store while the rows are sorted by date, threaded and sorted by subject again.
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; t++)
    savers.emplace_back([this, t] { StoreMany("FIDO", 150, 400 + 150 * t); });
  for (const ListOrder& order : {ListOrder{ListColumn::kWritten, true, false},
                                 ListOrder{ListColumn::kSubject, false, true}, ListOrder()}) {
    window->Lock();
    window->SetOrder(order);
    window->Unlock();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  for (std::thread& saver : savers) saver.join();
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 1000; }, 20000));
  ASSERT_TRUE(Settle(window));
  // The same rows in the same order as a read from scratch.
  const std::vector<std::string> live = Subjects(window);
  std::vector<std::string> names;
  for (int32 i = 0; i < window->List()->CountItems(); i++) names.push_back(Row(window, i)->MsgId());
  MsgListWin* fresh = OpenSmall("FIDO");
  ASSERT_TRUE(Settle(fresh));
  std::vector<std::string> freshNames;
  for (int32 i = 0; i < fresh->List()->CountItems(); i++)
    freshNames.push_back(Row(fresh, i)->MsgId());
  EXPECT_EQ(names, freshNames);
  EXPECT_EQ(live, Subjects(fresh));
}

TEST_F(MsgListThreadTest, AllReadRunsBesideTheNoticesOfAnImport) {
  MakeArea("FIDO");
  for (int i = 0; i < 300; i++)
    Store("FIDO", {.subject = "s" + std::to_string(i), .written = 1000 + i, .flags = MSGF_NEW});
  MsgListWin* window = OpenSmall("FIDO", ListOrder{ListColumn::kSubject, false, true});
  ASSERT_TRUE(Settle(window));
  std::thread importer([this] {
    for (int i = 0; i < 200; i++)
      Store("FIDO",
            {.subject = "late " + std::to_string(i), .written = 5000 + i, .flags = MSGF_NEW});
  });
  driver_->AnswerAlert("Mark Read");
  window->PostMessage(MSG_ALL_READ);
  importer.join();
  // The marking runs on a worker of its own, so rows and files agree at moments while it is
  // still half done: wait until every first message's file is read as well.
  ASSERT_TRUE(driver_->WaitFor(
      [&] {
        if (!window->IsSettled() || window->List()->CountItems() != 500) return false;
        for (int32 i = 0; i < window->List()->CountItems(); i++) {
          const uint16 onFile = FileFlags("FIDO", Row(window, i)->MsgId());
          if (Row(window, i)->Flags() != onFile) return false;
          if (std::string(Row(window, i)->Subject()).rfind("late", 0) != 0 && onFile != 0)
            return false;
        }
        return true;
      },
      20000));
  // Every one of the first 300 is read; a late one is new or read as it came after the
  // question or before it, and its row shows what its file holds either way (above).
  for (int32 i = 0; i < window->List()->CountItems(); i++) {
    const std::string subject = Row(window, i)->Subject();
    if (subject.rfind("late", 0) != 0) {
      EXPECT_EQ(Row(window, i)->Flags(), 0) << subject;
    }
  }
}
