// The catalog: counts that follow every write of the store, the search in names, subject and
// text, and a catalog that is read anew from the files when it is missing, damaged or stale.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "storage/Directory.h"
#include "storage/GuardedDatabase.h"
#include "storage/Node.h"
#include "store/AreaOrder.h"
#include "store/AttrNames.h"
#include "store/CatalogDb.h"
#include "store/FidoMessage.h"
#include "store/MailCatalog.h"
#include "store/Utf8.h"
#include "tests/store/CatalogCounts.h"

namespace fs = std::filesystem;

class MailCatalogTest : public StoreTest {
 protected:
  FidoMessage Save(const char* area, const char* from, const char* subject, const char* body,
                   uint16 flags = MSGF_NEW, const char* to = "Boris Point") {
    FidoMessage msg;
    CopyTextField(msg.area, sizeof msg.area, area, FidoMessage::kAreaChars);
    CopyTextField(msg.from, sizeof msg.from, from, FidoMessage::kNameChars);
    CopyTextField(msg.to, sizeof msg.to, to, FidoMessage::kNameChars);
    CopyTextField(msg.subject, sizeof msg.subject, subject, FidoMessage::kSubjectChars);
    msg.fromAddr = "2:5020/1.0";
    msg.written = 1700000000 + serial_++;
    msg.flags = flags;
    EXPECT_EQ(msg.SetBody(body, std::strlen(body)), B_OK);
    EXPECT_EQ(msg.Save(), B_OK);
    return msg;
  }

  std::map<std::string, Counts> AreaCounts() {
    EXPECT_TRUE(MailCatalog::Flush());
    std::vector<AreaCount> counts;
    EXPECT_EQ(MailCatalog::ReadAreaCounts(&counts), B_OK);
    std::map<std::string, Counts> byName;
    for (const AreaCount& count : counts) byName[count.name] = {count.messages, count.fresh};
    return byName;
  }

  std::vector<std::string> Find(const std::string& text, SearchField field, bool phrase = false,
                                const std::string& area = "") {
    EXPECT_TRUE(MailCatalog::Flush());
    SearchQuery query;
    query.text = text;
    query.field = field;
    query.phrase = phrase;
    query.area = area;
    std::vector<SearchHit> hits;
    bool more = false;
    EXPECT_EQ(MailCatalog::Search(query, &hits, &more), B_OK) << text;
    std::vector<std::string> subjects;
    for (const SearchHit& hit : hits) subjects.push_back(hit.area + ":" + hit.subject);
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  // Lets the writer close this mail directory's catalog, as a process that ends does.
  void CloseCatalog() {
    ASSERT_TRUE(MailCatalog::Flush());
    other_ = std::make_unique<MailSandbox>("mobek-catalog-other");
    MailCatalog::Start();
    ASSERT_TRUE(MailCatalog::Flush());
  }
  // Back to the test's own mail directory, whose catalog is opened again.
  void Reopen() {
    other_.reset();
    MailDir = mailDir_;
    MailCatalog::Start();
  }
  std::string CatalogPath() const { return mailPath_ + "/" + kCatalogFileName; }

  int serial_ = 0;
  std::unique_ptr<MailSandbox> other_;
};

TEST_F(MailCatalogTest, CountsFollowSavesReadsReplacementsAndDeletes) {
  FidoMessage a1 = Save("A.ECHO", "Anna", "One", "first text\n");
  Save("A.ECHO", "Anna", "Two", "second text\n");
  FidoMessage b1 = Save("B.ECHO", "Bob", "Old", "read already\n", 0);
  EXPECT_EQ(AreaCounts(), (std::map<std::string, Counts>{{"A.ECHO", {2, 2}}, {"B.ECHO", {1, 0}}}));

  a1.flags &= ~MSGF_NEW;
  ASSERT_EQ(a1.UpdateFlags(), B_OK);
  EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{2, 1}));

  // Flags cleared through the exporter's way keep the counts of what the file holds.
  b1.flags = MSGF_NEW | MSGF_EXPORT;
  ASSERT_EQ(b1.UpdateFlags(), B_OK);
  EXPECT_EQ(AreaCounts()["B.ECHO"], (Counts{1, 1}));
  ASSERT_EQ(b1.ClearFlags(MSGF_NEW), B_OK);
  EXPECT_EQ(AreaCounts()["B.ECHO"], (Counts{1, 0}));

  // A message replaced as a whole is still one message, found by its new words.
  const char replaced[] = "rewritten wholly\n";
  ASSERT_EQ(a1.SetBody(replaced, sizeof replaced - 1), B_OK);
  ASSERT_EQ(a1.Update(), B_OK);
  EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{2, 1}));
  EXPECT_EQ(Find("rewritten", SearchField::kText), std::vector<std::string>{"A.ECHO:One"});
  EXPECT_TRUE(Find("first", SearchField::kText).empty());

  FidoMessage a2;
  ASSERT_EQ(a2.LoadHeader("A.ECHO", a1.msgId), B_OK);
  ASSERT_EQ(a2.Delete(), B_OK);
  EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{1, 1}));
  EXPECT_TRUE(Find("rewritten", SearchField::kText).empty()) << "its words go with it";
}

TEST_F(MailCatalogTest, SearchesHeadersAndTextInOneAreaOrAllWithLetterCaseAside) {
  Save("RU.ECHO", "Пётр Иванов", "Привет всем", "Сегодня ЖАРКО на улице.\n");
  Save("RU.ECHO", "Анна", "Re: Привет всем", "И вам привет. Йошкар-Ола.\n", MSGF_NEW, "Пётр");
  Save("EN.ECHO", "Ann Smith", "Hello world",
       "The quick brown fox.\n\001MSGID: 2:5020/1 abc\n"
       "SEEN-BY: 5020/1 kludgeword\n");
  Save("EN.ECHO", "Bob Jones", "Café talk", "brown bread and quick tea\n");

  struct Case {
    const char* text;
    SearchField field;
    bool phrase;
    const char* area;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"привет",
       SearchField::kSubject,
       false,
       "",
       {"RU.ECHO:Re: Привет всем", "RU.ECHO:Привет всем"}},
      {"ПРИВЕТ", SearchField::kText, false, "", {"RU.ECHO:Re: Привет всем"}},
      {"жарко", SearchField::kText, false, "", {"RU.ECHO:Привет всем"}},
      {"пётр", SearchField::kFrom, false, "", {"RU.ECHO:Привет всем"}},
      {"ПЁТР", SearchField::kTo, false, "", {"RU.ECHO:Re: Привет всем"}},
      {"йошкар", SearchField::kText, false, "", {"RU.ECHO:Re: Привет всем"}},
      {"иошкар", SearchField::kText, false, "", {}},  // й is a letter of its own
      {"quick brown", SearchField::kText, false, "", {"EN.ECHO:Café talk", "EN.ECHO:Hello world"}},
      {"quick brown", SearchField::kText, true, "", {"EN.ECHO:Hello world"}},
      {"brown quick", SearchField::kText, true, "", {}},
      {"cafe", SearchField::kSubject, false, "", {"EN.ECHO:Café talk"}},
      {"smith", SearchField::kFrom, false, "EN.ECHO", {"EN.ECHO:Hello world"}},
      {"smith", SearchField::kFrom, false, "RU.ECHO", {}},
      {"kludgeword", SearchField::kText, false, "", {}},  // SEEN-BY lines are not text
      {"MSGID", SearchField::kText, false, "", {}},
      // Query syntax typed by the user is only words.
      {"NEAR(quick", SearchField::kText, false, "", {}},
      {"\"brown\" OR", SearchField::kText, false, "", {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Find(test.text, test.field, test.phrase, test.area), test.expected)
        << test.text << " in area '" << test.area << "'";
  }

  SearchQuery empty;
  empty.text = " -- ";
  std::vector<SearchHit> hits;
  bool more = false;
  EXPECT_EQ(MailCatalog::Search(empty, &hits, &more), B_BAD_VALUE);
}

TEST_F(MailCatalogTest, ASearchStopsAtItsLimitNewestFirst) {
  for (int i = 0; i < 5; ++i) Save("A.ECHO", "Anna", ("Topic " + std::to_string(i)).c_str(), "x\n");
  ASSERT_TRUE(MailCatalog::Flush());
  SearchQuery query;
  query.text = "topic";
  query.limit = 3;
  std::vector<SearchHit> hits;
  bool more = false;
  ASSERT_EQ(MailCatalog::Search(query, &hits, &more), B_OK);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_TRUE(more);
  EXPECT_EQ(hits[0].subject, "Topic 4");
  EXPECT_EQ(hits[0].from, "Anna");
  EXPECT_EQ(hits[0].written, 1700000004);
  EXPECT_EQ(hits[0].flags, MSGF_NEW);
  FidoMessage shown;
  EXPECT_EQ(shown.LoadHeader(hits[0].area.c_str(), hits[0].msgId.c_str()), B_OK)
      << "a hit names its file";
}

TEST_F(MailCatalogTest, AMissingOrDamagedCatalogIsReadAnewFromTheFiles) {
  Save("A.ECHO", "Anna", "One", "alpha\n");
  Save("A.ECHO", "Anna", "Two", "beta\n", 0);
  ASSERT_EQ(AreaCounts()["A.ECHO"], (Counts{2, 1}));
  for (const char* damage : {"missing", "garbage", "link"}) {
    CloseCatalog();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(CatalogPath() + suffix);
    if (std::strcmp(damage, "garbage") == 0) {
      std::ofstream(CatalogPath()) << std::string(4096, 'x');
    } else if (std::strcmp(damage, "link") == 0) {
      std::ofstream(root_ + "/elsewhere") << "not ours";
      fs::create_symlink(root_ + "/elsewhere", CatalogPath());
    }
    Reopen();
    EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{2, 1})) << damage;
    EXPECT_EQ(Find("beta", SearchField::kText), std::vector<std::string>{"A.ECHO:Two"}) << damage;
    struct stat st;
    ASSERT_EQ(lstat(CatalogPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << damage;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << damage;
  }
  std::ifstream untouched(root_ + "/elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(untouched), {}), "not ours");
}

TEST_F(MailCatalogTest, ChangesMadeOutsideTheStoreAreFoundWhenTheCatalogOpensAgain) {
  Save("A.ECHO", "Anna", "Kept", "kept\n");
  FidoMessage gone = Save("A.ECHO", "Anna", "Gone", "gone\n");
  FidoMessage copied = Save("A.ECHO", "Carl", "Copied in", "copied words\n");
  Save("B.ECHO", "Bob", "Area gone", "b\n");
  ASSERT_EQ(AreaCounts().size(), 2u);
  CloseCatalog();
  // A file manager removes one message and a whole area, and copies a message, attributes
  // and all, into a new area.
  fs::remove(MailPath(std::string("A.ECHO/") + gone.msgId));
  fs::remove_all(MailPath("B.ECHO"));
  fs::create_directory(MailPath("C.ECHO"));
  const std::string copy = "cp --preserve=xattr '" +
                           MailPath(std::string("A.ECHO/") + copied.msgId) + "' '" +
                           MailPath("C.ECHO") + "/'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  Reopen();
  const std::map<std::string, Counts> counts = AreaCounts();
  EXPECT_EQ(counts.count("B.ECHO"), 0u);
  EXPECT_EQ(counts.at("A.ECHO"), (Counts{2, 2}));
  EXPECT_EQ(counts.at("C.ECHO"), (Counts{1, 1}));
  EXPECT_TRUE(Find("gone", SearchField::kText).empty());
  EXPECT_EQ(Find("copied", SearchField::kText),
            (std::vector<std::string>{"A.ECHO:Copied in", "C.ECHO:Copied in"}));
}

TEST_F(MailCatalogTest, AfterAWriterDiedUnlistedEveryFlagIsReadAgain) {
  FidoMessage msg = Save("A.ECHO", "Anna", "One", "alpha\n");
  ASSERT_EQ(AreaCounts()["A.ECHO"], (Counts{1, 1}));
  CloseCatalog();
  // A process that changed the flag and died before its catalog heard of it: its flag write
  // is on the file, and it is still listed as a writer.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  {
    CatalogDb db;
    ASSERT_EQ(db.Open(mailPath_, false), B_OK);
    ASSERT_EQ(db.AddWriter(child, 12345), B_OK);
  }
  BNode node(MailPath(std::string("A.ECHO/") + msg.msgId).c_str());
  const uint8 read[2] = {0, 0};
  ASSERT_EQ(node.WriteAttr(FLAGS, B_INT16_TYPE, 0, read, sizeof read), 2);
  Reopen();
  EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{1, 0}));
  std::vector<std::pair<int64, int64>> writers;
  CatalogDb db;
  ASSERT_EQ(db.Open(mailPath_, false), B_OK);
  ASSERT_EQ(db.Writers(&writers), B_OK);
  for (const auto& [pid, started] : writers) EXPECT_NE(pid, child) << "the dead writer is off";
}

TEST(AreaOrderTest, NetmailFirstThenByNameWithLetterCaseAside) {
  std::vector<std::string> names = {"ru.linux", "NET_2_5020_1_7", "FIDO.TEST",
                                    "Alpha",    "NET_1_1_1_0",    "ZZZ",
                                    "Ёлка",     "ЯБЛОКО",         "ежик"};
  std::sort(names.begin(), names.end(), AreaOrderLess);
  EXPECT_EQ(names, (std::vector<std::string>{"NET_1_1_1_0", "NET_2_5020_1_7", "Alpha", "FIDO.TEST",
                                             "ru.linux", "ZZZ", "ежик", "ЯБЛОКО", "Ёлка"}));
}

TEST_F(MailCatalogTest, TheWordsOfMessagesThatWentLeaveTheIndexWhenItIsBuiltAnew) {
  MailCatalog::SetCompactionForTesting(3, 1);
  std::vector<FidoMessage> saved;
  for (const char* word : {"apple", "banana", "cherry", "damson"})
    saved.push_back(Save("A.ECHO", "Anna", word, (std::string(word) + " pie\n").c_str()));
  ASSERT_EQ(AreaCounts()["A.ECHO"], (Counts{4, 4}));
  for (int i = 0; i < 3; ++i) {
    FidoMessage gone;
    ASSERT_EQ(gone.LoadHeader("A.ECHO", saved[i].msgId), B_OK);
    ASSERT_EQ(gone.Delete(), B_OK);
  }
  EXPECT_EQ(AreaCounts()["A.ECHO"], (Counts{1, 1}));
  EXPECT_EQ(Find("pie", SearchField::kText), std::vector<std::string>{"A.ECHO:damson"});
  EXPECT_TRUE(Find("banana", SearchField::kSubject).empty());
  CatalogDb db;
  ASSERT_EQ(db.Open(mailPath_, false), B_OK);
  int64 gone = -1, live = -1;
  ASSERT_EQ(db.GoneAndLive(&gone, &live), B_OK);
  EXPECT_EQ(gone, 0) << "the index was built anew";
  EXPECT_EQ(live, 1);
  MailCatalog::SetCompactionForTesting(0, 0);
}

TEST_F(MailCatalogTest, WritersThatOpenANewCatalogAtOnceShareOne) {
  // The reader and mobek-exchange may both come first to a mail directory without a catalog.
  std::vector<std::thread> writers;
  std::atomic<int> opened{0};
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&, i] {
      CatalogDb db;
      if (db.Open(mailPath_, true) != B_OK) return;
      int64 id = 0;
      if (db.Begin() == B_OK && db.AreaId("T" + std::to_string(i), true, &id) == B_OK &&
          db.Commit() == B_OK)
        opened++;
    });
  }
  for (std::thread& writer : writers) writer.join();
  ASSERT_EQ(opened.load(), 4);
  CatalogDb db;
  ASSERT_EQ(db.Open(mailPath_, false), B_OK);
  std::vector<std::string> names;
  ASSERT_EQ(db.AreaNames(&names), B_OK);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"T0", "T1", "T2", "T3"}))
      << "no writer replaced the catalog another had made";
}

TEST_F(MailCatalogTest, TheBoundOfStepsHoldsForEachUseOfAStatementTheWriterRunsAgainAndAgain) {
  CatalogDb db;
  ASSERT_EQ(db.Open(mailPath_, true), B_OK);
  int64 area = 0;
  ASSERT_EQ(db.Begin(), B_OK);
  ASSERT_EQ(db.AreaId("A.ECHO", true, &area), B_OK);
  FidoMessage msg;
  CopyTextField(msg.from, sizeof msg.from, "Anna", FidoMessage::kNameChars);
  CopyTextField(msg.subject, sizeof msg.subject, "One second", FidoMessage::kSubjectChars);
  ASSERT_EQ(msg.SetBody("text\n", 5), B_OK);
  msg.written = 1700000000;
  // Every message takes the same few statements: far fewer steps than the bound each time,
  // far more than it over all of them.
  storage_detail::SetGuardedStepLimit(5000);
  status_t status = B_OK;
  int stored = 0;
  for (; stored < 1000 && status == B_OK; ++stored) {
    status = db.PutMessage(area, "msg " + std::to_string(stored), static_cast<ino_t>(stored + 1),
                           msg, CatalogRow());
  }
  storage_detail::SetGuardedStepLimit(0);
  EXPECT_EQ(status, B_OK) << "a statement kept for the next message counts its steps per use ("
                          << stored << " stored)";
  db.Rollback();
}
