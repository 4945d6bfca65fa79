// The savers behind the importer: what they store for messages handed in quickly one after the
// other, which saver a message goes to, and the syncs they start in the background.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "ExchangeFixture.h"
#include "packets/BackgroundSync.h"
#include "packets/SaveTally.h"
#include "packets/SaverPool.h"
#include "store/FidoMessage.h"

namespace {

FidoMessage Record(const char* area, const std::string& msgId, const std::string& body) {
  FidoMessage message;
  std::snprintf(message.area, sizeof message.area, "%s", area);
  std::snprintf(message.msgId, sizeof message.msgId, "%s", msgId.c_str());
  std::snprintf(message.from, sizeof message.from, "Sender");
  message.flags = MSGF_NEW;
  message.SetBody(body.c_str(), body.size());
  return message;
}

class SaverPoolTest : public ExchangeTest {};

struct PoolCase {
  const char* label;
  int32 savers;  // 0: every message is saved on the submitting thread
  size_t depth;
};

class SaverPoolOrderTest : public SaverPoolTest, public ::testing::WithParamInterface<PoolCase> {};

// Ten copies of each message handed in back to back, each through another link: whatever the
// savers and queues, the first copy is stored, the nine others are counted as duplicates, and
// the tally adds up exactly.
TEST_P(SaverPoolOrderTest, FirstCopyOfEachMsgidIsStoredAndTheRestAreDuplicates) {
  const PoolCase& c = GetParam();
  constexpr int kIds = 30;
  constexpr int kCopies = 10;
  SaveTally tally;
  testing::internal::CaptureStdout();
  {
    SaverPool pool(c.savers, c.depth, 0);
    for (int copy = 0; copy < kCopies; ++copy) {
      for (int id = 0; id < kIds; ++id) {
        tally.Expect();
        pool.Submit(Record(id % 2 ? "ODD" : "EVEN", "2:500\\1 " + std::to_string(id),
                           "\ntext\n\x01PATH: 500/" + std::to_string(copy) + "\n"),
                    &tally);
      }
    }
    tally.WaitAll();
  }
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tally.Imported(), kIds);
  EXPECT_EQ(tally.Duplicates(), kIds * (kCopies - 1));
  EXPECT_TRUE(tally.Saved());
  EXPECT_EQ(tally.FirstError(), B_OK);
  for (int id = 0; id < kIds; ++id) {
    FidoMessage stored;
    const std::string msgId = "2:500\\1 " + std::to_string(id);
    ASSERT_EQ(stored.Load(id % 2 ? "ODD" : "EVEN", msgId.c_str()), B_OK) << msgId;
    EXPECT_STREQ(stored.body, "\ntext\n\x01PATH: 500/0\n") << msgId;
  }
  EXPECT_EQ(List(AreaPath("ODD")).size() + List(AreaPath("EVEN")).size(),
            static_cast<size_t>(kIds));
  size_t dupes = 0;
  for (size_t at = output.find("Dupe: "); at != std::string::npos;
       at = output.find("Dupe: ", at + 1)) {
    ++dupes;
  }
  EXPECT_EQ(dupes, static_cast<size_t>(kIds * (kCopies - 1)));
}

INSTANTIATE_TEST_SUITE_P(Pools, SaverPoolOrderTest,
                         ::testing::Values(PoolCase{"Inline", 0, 4}, PoolCase{"OneSaver", 1, 1},
                                           PoolCase{"ThreeShallow", 3, 1},
                                           PoolCase{"EightDeep", 8, 16}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) {
                           return std::string(info.param.label);
                         });

// A message that cannot be stored is reported as the tally's failure; the others are stored.
TEST_F(SaverPoolTest, FailureOfOneMessageIsTheTallysError) {
  ASSERT_TRUE(WriteFile(AreaPath("BLOCKED"), "not an area"));
  SaveTally tally;
  {
    SaverPool pool(4, 2, 0);
    for (int i = 0; i < 20; ++i) {
      tally.Expect();
      pool.Submit(Record(i == 7 ? "BLOCKED" : "OPEN", "2:500\\1 " + std::to_string(i), "\nx\n"),
                  &tally);
    }
    tally.WaitAll();
  }
  EXPECT_EQ(tally.Imported(), 19);
  EXPECT_EQ(tally.Duplicates(), 0);
  EXPECT_EQ(tally.FirstError(), B_NOT_A_DIRECTORY);
  EXPECT_EQ(List(AreaPath("OPEN")).size(), 19u);
}

// Texts as large as a queue's byte bound, or larger, still pass one by one: a queue takes a text
// of any size when it is empty, and each is stored whole.
TEST_F(SaverPoolTest, TextsBeyondTheQueueByteBoundAreEachStoredWhole) {
  const size_t sizes[] = {SaverPool::kQueueBytes / 2 + 1, SaverPool::kQueueBytes,
                          SaverPool::kQueueBytes + 4096, 17};
  SaveTally tally;
  {
    SaverPool pool(1, SaverPool::kQueueDepth, 0);
    for (int i = 0; i < 12; ++i) {
      tally.Expect();
      pool.Submit(
          Record("BIG", "2:500\\1 " + std::to_string(i), std::string(sizes[i % 4], 'a' + i)),
          &tally);
    }
    tally.WaitAll();
  }
  EXPECT_EQ(tally.Imported(), 12);
  for (int i = 0; i < 12; ++i) {
    FidoMessage stored;
    const std::string msgId = "2:500\\1 " + std::to_string(i);
    ASSERT_EQ(stored.Load("BIG", msgId.c_str()), B_OK) << msgId;
    EXPECT_EQ(std::string(stored.body), std::string(sizes[i % 4], 'a' + i)) << msgId;
  }
}

// Texts that the store turns into one file name go to one saver; others spread over all.
TEST(SaverPoolRouting, NamesOfOneFileMeetAtOneSaver) {
  struct Pair {
    const char* area1;
    const char* id1;
    const char* area2;
    const char* id2;
  };
  const Pair pairs[] = {
      {"ECHO", "2:500\\1 a\x02z", "ECHO", "2:500\\1 a\uFFFD02z"},
      {"ECHO", ".hidden", "ECHO", "\uFFFD2Ehidden"},
      {"EC\x7fHO", "2:500\\1 1", "EC\uFFFD7FHO", "2:500\\1 1"},
      {"ECHO", "2:500/1 2", "ECHO", "2:500\\1 2"},
  };
  for (size_t savers = 2; savers <= 8; ++savers) {
    for (const Pair& pair : pairs) {
      FidoMessage one, two;
      std::snprintf(one.area, sizeof one.area, "%s", pair.area1);
      std::snprintf(one.msgId, sizeof one.msgId, "%s", pair.id1);
      std::snprintf(two.area, sizeof two.area, "%s", pair.area2);
      std::snprintf(two.msgId, sizeof two.msgId, "%s", pair.id2);
      EXPECT_EQ(SaverPool::SaverFor(one, savers), SaverPool::SaverFor(two, savers))
          << pair.id2 << " with " << savers << " savers";
    }
    std::set<size_t> used;
    for (int i = 0; i < 200; ++i) {
      FidoMessage message;
      std::snprintf(message.area, sizeof message.area, "ECHO");
      std::snprintf(message.msgId, sizeof message.msgId, "2:500\\1 %08x", 0x1000 + i);
      const size_t saver = SaverPool::SaverFor(message, savers);
      ASSERT_LT(saver, savers);
      used.insert(saver);
    }
    EXPECT_EQ(used.size(), savers) << "200 IDs left a saver idle";
  }
}

// A background sync starts after every so many saved messages, and never without them.
TEST_F(SaverPoolTest, BackgroundSyncRunsAfterEverySoManySaves) {
  BackgroundSync every3(3);
  every3.NoteSaved();
  every3.NoteSaved();
  EXPECT_EQ(every3.CountSyncs(), 0u);
  every3.NoteSaved();
  EXPECT_TRUE(every3.WaitForSyncs(1, 30000));
  for (int i = 0; i < 3; ++i) every3.NoteSaved();
  EXPECT_TRUE(every3.WaitForSyncs(2, 30000));

  BackgroundSync never(0);
  for (int i = 0; i < 10; ++i) never.NoteSaved();
  EXPECT_EQ(never.CountSyncs(), 0u);
  EXPECT_EQ(BackgroundSync::SyncMailDirectory(), B_OK);
}

}  // namespace
