// A maintenance pass over 100,000 messages in 50 areas against the floor of the same walk,
// side by side in one run:
//   Floor      readdir, statx (birth time) of every entry, one getxattr of the attribute
//              record of every old file; as many threads as workers, taking the areas in turn
//   Pass       four MaintLooper workers cleaning the areas in 'MNTD' round trips with a
//              looper that hands the areas out as the maintenance window does
//   Floor/Cleaner with one thread: the walk alone, and AreaCleaner over every area in turn
// "Young" passes find every message younger than the days kept (no attribute is read); "old"
// passes find every message old, and flagged, so each one's flags are read and all are kept:
// the store is the same for every repetition.
//
// Run: maint_bench (Release build); MOBEK_BENCH_DIR picks the file system (default /tmp).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Message.h"
#include "maint/AreaCleaner.h"
#include "maint/MaintLooper.h"
#include "maint/MaintPass.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"

namespace {

constexpr int kAreas = 50;
constexpr int kPerArea = 2000;
constexpr int kWorkers = 4;
constexpr time_t kWeek = 7 * 86400;
constexpr time_t kLater = 30 * 86400;  // "now" of the old passes, past the creation times
const char* const kRecord = "user.mobek.attrs";

const uint16 kKeepingFlags[] = {MSGF_EXPORT, MSGF_NEW, MSGF_UNANSWERED, MSGF_KEEP};

// The mail directory: made once for the whole run, removed at its end.
class Store {
 public:
  static Store& Get() {
    static Store store;
    return store;
  }
  const std::vector<std::string>& Areas() const { return areas_; }
  time_t Made() const { return made_; }

 private:
  Store() {
    const char* base = std::getenv("MOBEK_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/mobek-maint-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    dir_ = new BDirectory(root_.c_str());
    MailDir = dir_;
    FidoMessage message;
    const char body[] =
        "Hello All,\n\na message of an ordinary size, a few lines and a signature.\n\n"
        "--- Mobek 1.0.0\n * Origin: Anna's point (2:345/678.9)\n";
    for (int a = 0; a < kAreas; ++a) {
      const std::string area = "AREA." + std::to_string(a);
      std::filesystem::create_directory(root_ + "/" + area);
      areas_.push_back(root_ + "/" + area);
      for (int m = 0; m < kPerArea; ++m) {
        message.Clear();
        std::strcpy(message.area, area.c_str());
        std::strcpy(message.from, "Anna Point");
        message.fromAddr = "2:345/678.9";
        std::strcpy(message.to, "All");
        std::strcpy(message.subject, "A subject of ordinary length");
        message.written = 1700000000;
        message.flags = kKeepingFlags[m % 4];
        message.SetBody(body, sizeof body - 1);
        if (message.Save() != B_OK) std::abort();
      }
    }
    made_ = std::time(nullptr);
    ::sync();
  }
  ~Store() {
    MailDir = nullptr;
    delete dir_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
  BDirectory* dir_ = nullptr;
  std::vector<std::string> areas_;
  time_t made_ = 0;
};

time_t PassNow(bool old) {
  return old ? Store::Get().Made() + kLater : Store::Get().Made();
}

// The floor of one area: what any walk must ask the system.
int64 FloorArea(const std::string& path, time_t now) {
  int64 looked = 0;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  const int fd = dirfd(dir);
  char record[4096];
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct statx stx;
    if (statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0) continue;
    looked++;
    if (now - static_cast<time_t>(stx.stx_btime.tv_sec) <= kWeek) continue;
    const std::string file = path + "/" + entry->d_name;
    benchmark::DoNotOptimize(lgetxattr(file.c_str(), kRecord, record, sizeof record));
  }
  closedir(dir);
  return looked;
}

void Floor(benchmark::State& state) {
  const bool old = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  const auto& areas = Store::Get().Areas();
  const time_t now = PassNow(old);
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<int64> looked{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (int a; (a = next.fetch_add(1)) < kAreas;) looked += FloorArea(areas[a], now);
      });
    }
    for (std::thread& thread : pool) thread.join();
    if (looked != kAreas * kPerArea) state.SkipWithError("the floor missed files");
  }
  state.SetItemsProcessed(state.iterations() * kAreas * kPerArea);
}

// Plays the maintenance window's part of the round trips: gives each worker that reports the
// next area, counts, and tells the benchmark when the last worker is done.
class HandOut : public BLooper {
 public:
  HandOut() : BLooper("bench hand-out") {}
  void Start(time_t now) {
    areas_ = std::make_unique<BDirectory>(*MailDir);
    areas_->Rewind();
    running_ = kWorkers;
    processed_ = 0;
    pass_ = std::make_shared<MaintPass>(0);
    for (int i = 0; i < kWorkers; ++i) {
      workers_[i] = new MaintLooper(kWeek, now, pass_, BMessenger(nullptr, this));
      workers_[i]->Run();
      BMessage start(MSG_MAINT_DONE);
      start.AddPointer(REPLY_LOOPER, workers_[i]);
      const entry_ref none;
      start.AddRef(ENTRY_REF, &none);
      start.AddInt32(PROCESSED, 0);
      start.AddInt32(DELETED, 0);
      PostMessage(&start);
    }
  }
  int64 Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    finished_ = false;
    return processed_;
  }
  void MessageReceived(BMessage* message) override {
    if (message->what != MSG_MAINT_DONE) return;
    processed_ += message->GetInt32(PROCESSED, 0);
    void* sender = nullptr;
    message->FindPointer(REPLY_LOOPER, &sender);
    entry_ref area;
    if (areas_->GetNextRef(&area) == B_OK) {
      BMessage next(*message);
      next.RemoveName(REPLY_LOOPER);
      next.AddPointer(REPLY_LOOPER, this);
      next.RemoveName(ENTRY_REF);
      next.AddRef(ENTRY_REF, &area);
      BMessenger(nullptr, static_cast<MaintLooper*>(sender)).SendMessage(&next);
      return;
    }
    if (--running_ > 0) return;
    for (MaintLooper* worker : workers_) BMessenger(nullptr, worker).SendMessage(B_QUIT_REQUESTED);
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    done_.notify_all();
  }

 private:
  std::unique_ptr<BDirectory> areas_;
  std::shared_ptr<MaintPass> pass_;
  MaintLooper* workers_[kWorkers] = {};
  int running_ = 0;
  int64 processed_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
};

void Pass(benchmark::State& state) {
  const bool old = state.range(0) != 0;
  Store::Get();
  auto* handOut = new HandOut();
  handOut->Run();
  for (auto _ : state) {
    handOut->Lock();
    handOut->Start(PassNow(old));
    handOut->Unlock();
    if (handOut->Wait() != kAreas * kPerArea) state.SkipWithError("the pass missed files");
  }
  handOut->Lock();
  handOut->Quit();
  while (MaintLooper::CountLive() > 0) std::this_thread::yield();
  state.SetItemsProcessed(state.iterations() * kAreas * kPerArea);
}

void Cleaner(benchmark::State& state) {
  const bool old = state.range(0) != 0;
  Store::Get();
  const AreaCleaner cleaner(kWeek, PassNow(old), nullptr);
  for (auto _ : state) {
    BDirectory areas(*MailDir);
    entry_ref area;
    int64 looked = 0;
    while (areas.GetNextRef(&area) == B_OK) looked += cleaner.Clean(area).processed;
    if (looked != kAreas * kPerArea) state.SkipWithError("the cleaner missed files");
  }
  state.SetItemsProcessed(state.iterations() * kAreas * kPerArea);
}

}  // namespace

// Arguments: old (0 young, 1 old), threads.
BENCHMARK(Floor)
    ->ArgNames({"old", "threads"})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Pass)->ArgNames({"old"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cleaner)->ArgNames({"old"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
