// The store's catalog against its floors, side by side in one run, over a mail directory of 300
// areas and 1,000,000 messages (MOBEK_BENCH_MESSAGES sets another number):
//   ReadDirectoryEntriesFloor  readdir of every area directory: the entries a count from the
//                              files would have to read at the least
//   CatalogOpenAndCounts       opening the catalog and reading every area's counts
//   AreaWindowWithCounts       the area window, from construction until its rows show their
//                              counts and it is painted
//   Search*                    MailCatalog::Search (the newest 1,000 hits and whether there are
//                              more); each Floor* beside it runs only the bare full-text query
//                              of the same words in SQLite
//   ImportWithCatalog, ImportWithoutCatalog  the importer storing 10,000 messages into a fresh
//                              mail directory with the catalog following it and without; the
//                              counter "caught_up_ms" is how long after the import the last
//                              message is found by a search
// The large mail directory (empty message files, a catalog of messages with generated texts)
// is made once under /tmp/mobek-bench-catalog-N and used again by later runs.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchImport.h"
#include "app/Alerter.h"
#include "app/Application.h"
#include "import_packet_builder.h"
#include "interface/Window.h"
#include "lists/AreaItem.h"
#include "lists/AreaList.h"
#include "lists/AreaWin.h"
#include "packets/CharSet.h"
#include "packets/Importer.h"
#include "storage/Directory.h"
#include "store/CatalogDb.h"
#include "store/FidoMessage.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "store/Utf8.h"
#include "testing/TestDriver.h"

namespace fs = std::filesystem;

namespace {

// A built store is found again by its message count alone, so after changing this number remove
// the old directory under /tmp, or it is used as it stands.
constexpr int kAreas = 300;
constexpr int kImported = 10000;
// Null until RunBenchmarksInApplication fills it in through the address main passes, and null
// again after the run.
TestDriver* driver = nullptr;

int64 MessageCount() {
  const char* wanted = std::getenv("MOBEK_BENCH_MESSAGES");
  return wanted != nullptr ? std::atoll(wanted) : 1000000;
}

// Words as a language has them: a few very common, most rare (Zipf), Cyrillic and Latin.
class Words {
 public:
  // Makes the vocabulary and, beside it, a table of running sums from which Pick draws. Both are
  // indexed by rank, so they must stay the same length.
  Words() {
    const char* latin[] = {"ka", "ro", "mi", "te", "sa", "lo", "ne", "vi", "da", "pu", "ri", "go"};
    const char* cyrillic[] = {"ка", "ро", "ми", "те", "са", "ло",
                              "не", "ви", "да", "пу", "ри", "го"};
    // The seed is fixed because the store on disk outlives the process: a later run makes the
    // words again and must get the same ones, or its queries would look for words the stored texts
    // do not hold.
    std::mt19937 random(7);
    for (int i = 0; i < kWords; ++i) {
      // Even ranks are Latin and odd ones Cyrillic. Words can repeat: two syllables of twelve give
      // only 144 words per script, so a word may stand at several ranks and be more frequent than
      // one rank suggests.
      const char* const* syllables = i % 2 == 0 ? latin : cyrillic;
      std::string word;
      const int length = 2 + static_cast<int>(random() % 3);
      for (int s = 0; s < length; ++s) word += syllables[random() % 12];
      words_.push_back(word);
    }
    double sum = 0;
    for (int i = 0; i < kWords; ++i) {
      // Rank 0 weighs 1 and rank 1 about 0.48, so the weights fall quickly while the tail stays
      // long.
      sum += 1.0 / std::pow(i + 1, 1.05);
      cumulative_.push_back(sum);
    }
    // Scales the running sums so that the last is 1, which lets a uniform number from 0 to 1
    // select a rank.
    for (double& c : cumulative_) c /= sum;
  }
  const std::string& Pick(std::mt19937& random) const {
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    // The first running sum not below u marks the rank, found by binary search. A common word
    // covers a wide stretch of the range and is hit often.
    const size_t at = static_cast<size_t>(
        std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
    // Keeps the index in range should rounding leave no sum as large as u.
    return words_[std::min(at, words_.size() - 1)];
  }
  // The word of that rank (0 the most common).
  const std::string& Ranked(int rank) const { return words_[static_cast<size_t>(rank)]; }

 private:
  static constexpr int kWords = 30000;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

const char* const kFirstNames[] = {"Ivan",   "Пётр",  "Anna",  "Мария", "Oleg",
                                   "Сергей", "Boris", "Елена", "Denis", "Ольга"};
const char* const kLastNames[] = {"Petrov",  "Иванов",  "Smirnov", "Кузнецова", "Popov",
                                  "Соколов", "Lebedev", "Козлова", "Novikov",   "Морозов"};

// Gives the same name for the same number each time, so the builder and the benchmarks reach the
// same directories: 0 gives NET_2_5020_0_7 and 42 gives RU.AREA.042.
std::string AreaName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, i < 3 ? "NET_2_5020_%d_7" : "RU.AREA.%03d", i);
  return name;
}

// The large mail directory: 300 areas of sizes as a point's are (a few large, many small),
// each message an empty file there and a row of the catalog with generated names and text.
class BigStore {
 public:
  // Uses the directory on disk if it was finished earlier and builds it otherwise. The vocabulary
  // is a member with its own initializer, so it is ready before Build draws from it.
  BigStore() : messages_(MessageCount()) {
    root_ = "/tmp/mobek-bench-catalog-" + std::to_string(messages_);
    areas_ = root_ + "/Areas";
    // The marker is the last file Build writes. A directory left by an interrupted build lacks it
    // and is made again from nothing.
    if (!fs::exists(root_ + "/ready")) Build();
    dir_ = std::make_unique<BDirectory>(areas_.c_str());
    MailDir = dir_.get();
  }
  const std::string& AreasPath() const { return areas_; }
  int64 Messages() const { return messages_; }
  const Words& Vocabulary() const { return words_; }
  const std::string& SmallArea() const { return smallArea_; }
  BDirectory* Dir() const { return dir_.get(); }

 private:
  void Build() {
    std::fprintf(stderr, "Making a mail directory of %lld messages in %s (once)...\n",
                 static_cast<long long>(messages_), root_.c_str());
    fs::remove_all(root_);
    fs::create_directories(areas_);
    std::vector<int64> sizes(kAreas);
    double weights = 0;
    for (int i = 0; i < kAreas; ++i) weights += 1.0 / std::pow(i + 1, 0.9);
    int64 given = 0;
    for (int i = 0; i < kAreas; ++i) {
      // An area's share falls with its number: of 1,000,000 messages the first area gets about
      // 121,000, area 150 about 1,300 and the last about 700.
      sizes[i] =
          static_cast<int64>(static_cast<double>(messages_) / std::pow(i + 1, 0.9) / weights);
      given += sizes[i];
    }
    // Rounding down leaves a few messages over. The first area takes them, so the sizes add up to
    // exactly the count the benchmarks check against.
    sizes[0] += messages_ - given;
    CatalogDb db;
    if (db.Open(areas_, true) != B_OK) std::abort();
    std::mt19937 random(11);
    int64 serial = 0;
    if (db.Begin() != B_OK) std::abort();
    for (int a = 0; a < kAreas; ++a) {
      const std::string area = AreaName(a);
      const std::string dir = areas_ + "/" + area;
      fs::create_directory(dir);
      int64 id = 0;
      if (db.AreaId(area, true, &id) != B_OK) std::abort();
      for (int64 m = 0; m < sizes[a]; ++m) {
        FidoMessage msg;
        // The id is also the file's name, hence the backslash where a slash would split the path.
        // The serial runs on across the areas, so no id comes twice.
        std::snprintf(msg.msgId, sizeof msg.msgId, "2:5020\\%d %08llX", a,
                      static_cast<unsigned long long>(serial));
        const int fd =
            ::open((dir + "/" + msg.msgId).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        ::close(fd);
        std::string from =
            std::string(kFirstNames[random() % 10]) + " " + kLastNames[random() % 10];
        CopyTextField(msg.from, sizeof msg.from, from.c_str(), FidoMessage::kNameChars);
        CopyTextField(msg.to, sizeof msg.to, random() % 4 == 0 ? kFirstNames[random() % 10] : "All",
                      FidoMessage::kNameChars);
        std::string subject = random() % 3 == 0 ? "Re: " : "";
        for (int w = 0; w < 4; ++w) subject += words_.Pick(random) + " ";
        CopyTextField(msg.subject, sizeof msg.subject, subject.c_str(), FidoMessage::kSubjectChars);
        std::string body;
        // From 60 to 179 words, with a line break after every twelfth.
        const int length = 60 + static_cast<int>(random() % 120);
        for (int w = 0; w < length; ++w) body += words_.Pick(random) + (w % 12 == 11 ? "\n" : " ");
        msg.SetBody(body.data(), body.size());
        // One minute apart in the order of making, so a message of a later area is newer than any
        // of an earlier one.
        msg.written = 1500000000 + serial * 60;
        msg.flags = random() % 10 == 0 ? MSGF_NEW : 0;
        if (db.PutMessage(id, msg.msgId, static_cast<ino_t>(serial + 1), msg, CatalogRow()) != B_OK)
          std::abort();
        // Commits every 20,000 messages and begins the next transaction at once, so the loop is
        // never outside one. The last partial batch is committed with the counts below.
        if (++serial % 20000 == 0) {
          if (db.Commit() != B_OK || db.Begin() != B_OK) std::abort();
          std::fprintf(stderr, "  %lld\n", static_cast<long long>(serial));
        }
      }
    }
    // The counts as read whole, with each directory as it is now, as a catch-up leaves them.
    for (int a = 0; a < kAreas; ++a) {
      int64 id = 0;
      struct stat st;
      if (db.AreaId(AreaName(a), false, &id) != B_OK ||
          ::lstat((areas_ + "/" + AreaName(a)).c_str(), &st) != 0)
        std::abort();
      // The directory's time goes in as nanoseconds in one number: 1,500,000,000 seconds become
      // 1.5e18, well within 64 bits. It has to be read after the area's files are made, since each
      // new file changes it.
      db.Recount(id, st.st_ino,
                 static_cast<int64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    }
    if (db.Commit() != B_OK) std::abort();
    // Written only once the commit has succeeded. The temporary stream closes at the end of the
    // statement, so the sync after it covers the marker too.
    std::ofstream(root_ + "/ready") << "made\n";
    ::sync();
  }

  int64 messages_;
  std::string root_;
  std::string areas_;
  std::string smallArea_ = AreaName(150);
  Words words_;
  std::unique_ptr<BDirectory> dir_;
};

// Builds or opens the store on first use. MailDir is set again on each call because an import
// sandbox leaves it null when it goes, so a benchmark must call this before it relies on the
// store.
BigStore& Store() {
  static BigStore store;
  MailDir = store.Dir();
  return store;
}

void ReadDirectoryEntriesFloor(benchmark::State& state) {
  // The call stands before the loop, so a first build of the store is not timed.
  const std::string areas = Store().AreasPath();
  int64 entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (int a = 0; a < kAreas; ++a) {
      DIR* dir = ::opendir((areas + "/" + AreaName(a)).c_str());
      if (dir == nullptr) std::abort();
      while (dirent* entry = ::readdir(dir)) entries += entry->d_name[0] != '.';
      ::closedir(dir);
    }
  }
  // Checks the last pass only; each pass starts its count from zero.
  if (entries != Store().Messages()) state.SkipWithError("entries missing");
  state.counters["entries"] = static_cast<double>(entries);
}

void CatalogOpenAndCounts(benchmark::State& state) {
  const std::string areas = Store().AreasPath();
  int64 total = 0;
  for (auto _ : state) {
    // Declared inside the loop, so every iteration pays for a fresh open and for the destructor as
    // well.
    CatalogDb db;
    if (db.Open(areas, false) != B_OK) std::abort();
    std::vector<AreaCount> counts;
    if (db.AreaCounts(&counts) != B_OK || counts.size() != kAreas) std::abort();
    total = 0;
    for (const AreaCount& count : counts) total += count.messages;
  }
  if (total != Store().Messages()) state.SkipWithError("counts wrong");
}

void AreaWindowWithCounts(benchmark::State& state) {
  Store();
  // Lets the catalog finish its pending work first, so that this does not run into the window's
  // time.
  if (!MailCatalog::Flush()) state.SkipWithError("catalog not settled");
  for (auto _ : state) {
    auto* window = new AreaWin();
    driver->RunUntilIdle();
    state.PauseTiming();
    auto* list = dynamic_cast<AreaList*>(TestDriver::FindView(window, "areas"));
    int64 total = 0;
    // A missing list leaves the total at zero, and a row without its count adds nothing, so either
    // one ends in the error below instead of a good-looking time.
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i) {
      const auto* row = static_cast<AreaItem*>(list->ItemAt(i));
      if (row->Counted()) total += row->Messages();
    }
    if (total != Store().Messages()) state.SkipWithError("the rows lack their counts");
    // The kit wants a window locked when Quit is called, and Quit also disposes of it, so there is
    // no delete.
    window->Lock();
    window->Quit();
    driver->RunUntilIdle();
    state.ResumeTiming();
  }
}

void RunSearch(benchmark::State& state, const SearchQuery& query) {
  Store();
  size_t found = 0;
  bool more = false;
  for (auto _ : state) {
    // A new vector each time, so hits do not pile up across iterations.
    std::vector<SearchHit> hits;
    if (MailCatalog::Search(query, &hits, &more) != B_OK) std::abort();
    found = hits.size();
  }
  state.counters["hits"] = static_cast<double>(found);
  state.counters["more"] = more ? 1 : 0;
}

// The bare query of the same words: the full-text table alone, the newest 1,001 row ids.
void RunFloor(benchmark::State& state, const SearchQuery& query) {
  const std::string file = Store().AreasPath() + "/" + kCatalogFileName;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* stmt = nullptr;
  // One row more than the 1,000 hits a search returns, which is what it takes to know that there
  // are more.
  const char* sql = "SELECT rowid FROM texts WHERE texts MATCH ?1 ORDER BY rowid DESC LIMIT 1001";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  // The query's area is not part of this expression, so a query limited to one area has no
  // matching floor here.
  const std::string match = MatchExpression(query.text, query.phrase, query.field);
  int64 rows = 0;
  for (auto _ : state) {
    // SQLite takes new bindings only on a statement that has been reset, so the reset comes first.
    // The statement is prepared once, outside the timing.
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows++;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["hits"] = static_cast<double>(rows);
}

SearchQuery Query(const std::string& text, SearchField field, bool phrase = false,
                  const std::string& area = "") {
  SearchQuery query;
  query.text = text;
  query.field = field;
  query.phrase = phrase;
  query.area = area;
  return query;
}

// A word of middling frequency, a common one, a name, a phrase, and one area of many.
SearchQuery SubjectWord() {
  return Query(Store().Vocabulary().Ranked(300), SearchField::kSubject);
}
SearchQuery FromName() {
  return Query("Кузнецова", SearchField::kFrom);
}
SearchQuery TextWord() {
  return Query(Store().Vocabulary().Ranked(3000), SearchField::kText);
}
SearchQuery TextCommonWord() {
  // Rank 5 makes up nearly 2 percent of the words drawn, about two in a body of average length, so
  // most messages match and the limit on hits matters.
  return Query(Store().Vocabulary().Ranked(5), SearchField::kText);
}
SearchQuery TextPhrase() {
  const Words& words = Store().Vocabulary();
  // Ranks 1 and 2 are a Cyrillic and a Latin word. They follow each other at about one place in
  // 500, so roughly every fourth body holds the phrase.
  return Query(words.Ranked(1) + " " + words.Ranked(2), SearchField::kText, true);
}
SearchQuery TextWordInOneArea() {
  // The area holds about 1,300 of 1,000,000 messages, so nearly all messages with this word lie
  // outside it.
  return Query(Store().Vocabulary().Ranked(100), SearchField::kText, false, Store().SmallArea());
}

void SearchSubjectWord(benchmark::State& state) {
  RunSearch(state, SubjectWord());
}
void FloorSubjectWord(benchmark::State& state) {
  RunFloor(state, SubjectWord());
}
void SearchFromName(benchmark::State& state) {
  RunSearch(state, FromName());
}
void FloorFromName(benchmark::State& state) {
  RunFloor(state, FromName());
}
void SearchTextWord(benchmark::State& state) {
  RunSearch(state, TextWord());
}
void FloorTextWord(benchmark::State& state) {
  RunFloor(state, TextWord());
}
void SearchTextCommonWord(benchmark::State& state) {
  RunSearch(state, TextCommonWord());
}
void FloorTextCommonWord(benchmark::State& state) {
  RunFloor(state, TextCommonWord());
}
void SearchTextPhrase(benchmark::State& state) {
  RunSearch(state, TextPhrase());
}
void FloorTextPhrase(benchmark::State& state) {
  RunFloor(state, TextPhrase());
}
void SearchTextWordInOneArea(benchmark::State& state) {
  RunSearch(state, TextWordInOneArea());
}

// Ten thousand echomail messages for one area, the last one with a word of its own.
const std::string& ImportPacket() {
  static const std::string packet = EchoPacket(kImported, [](int i, FixtureMessage* message) {
    message->fromName = "Ivan Petrov";
    message->toName = "All";
    message->subject = "Subject " + std::to_string(i % 4000);
    // Appended, because EchoPacket has already put the AREA line and the MSGID in the text and
    // assigning would lose them. The odd word in the last message is what Import searches for
    // afterwards.
    message->text += "Hello All,\r\ran ordinary message of a few lines, as most are.\r" +
                     std::string(i == kImported - 1 ? "The last one: zyzzyva.\r" : "") +
                     "--- Generator\r * Origin: a point\r";
  });
  return packet;
}

// Times only the importer's run. Making the sandbox, waiting for the catalog and removing the
// files happen while the timer is paused. The alerter is a local object, so it has to be unset
// before the function returns.
void Import(benchmark::State& state, bool withCatalog) {
  QuietAlerter alerter;
  SetAlerter(&alerter);
  MailCatalog::SetEnabledForTesting(withCatalog);
  double caughtUp = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sandbox = std::make_unique<ImportSandbox>(ImportPacket());
    // The catalog of the fresh directory exists before the run, as a reader's does.
    MailCatalog::Start();
    MailCatalog::Flush();
    ::sync();
    state.ResumeTiming();
    // SkipWithError only marks the run as failed; the rest of this pass still runs and cleans up.
    if (!sandbox->Import(driver)) state.SkipWithError("the import did not end");
    state.PauseTiming();
    if (withCatalog) {
      const auto end = std::chrono::steady_clock::now();
      SearchQuery last = Query("zyzzyva", SearchField::kText);
      std::vector<SearchHit> hits;
      bool more = false;
      // Searches until the packet's last message turns up, giving the catalog a chance to go on
      // between tries. After 30 seconds it gives up with no hits, which the check below reports.
      while (MailCatalog::Search(last, &hits, &more) != B_OK || hits.empty()) {
        if (std::chrono::steady_clock::now() - end > std::chrono::seconds(30)) break;
        MailCatalog::Flush(5);
      }
      // Summed over the iterations and divided by their number at the end, so the counter is a
      // mean.
      caughtUp +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - end).count();
      if (hits.size() != 1) state.SkipWithError("the last message is not found");
    }
    driver->RunUntilIdle();
    // The event loop and the catalog come to rest before the sandbox goes, so that neither has
    // work left on a directory being deleted.
    MailCatalog::Flush();
    sandbox.reset();
    state.ResumeTiming();
  }
  // The switch is global, so it is turned on again for whatever benchmark runs next.
  MailCatalog::SetEnabledForTesting(true);
  SetAlerter(nullptr);
  if (withCatalog)
    state.counters["caught_up_ms"] = caughtUp / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kImported);
}

void ImportWithCatalog(benchmark::State& state) {
  Import(state, true);
}
void ImportWithoutCatalog(benchmark::State& state) {
  Import(state, false);
}

}  // namespace

BENCHMARK(ReadDirectoryEntriesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CatalogOpenAndCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AreaWindowWithCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorSubjectWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchSubjectWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorFromName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchFromName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorTextWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchTextWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorTextCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchTextCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorTextPhrase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchTextPhrase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchTextWordInOneArea)->Unit(benchmark::kMillisecond)->UseRealTime();
// The two kinds take turns, so a slow drift of the machine or disk falls on both. Real time is
// what counts, as the importer works on another thread and the main thread's processor time would
// leave it out. Five iterations are set because the untimed setup of each is long.
BENCHMARK(ImportWithoutCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImportWithCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImportWithoutCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImportWithCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImportWithoutCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImportWithCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  return RunBenchmarksInApplication(argc, argv, "application/x-vnd.mobek-catalog-bench", &driver);
}
