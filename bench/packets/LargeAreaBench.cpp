// The import into a large store. 10,000 messages into an area that already holds 100,000, set
// beside the floor of the same saves into that same area in one run; and a small import
// (300 messages) into an empty store and into one of 100,000, whose time must not grow with
// the store. Each import runs in a process of its own, as every import does, so what a run does
// once (looking for a crashed run's leftovers) is paid by every iteration.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchKit.h"
#include "crashmail_sandbox.h"
#include "packets/BackgroundSync.h"
#include "packets/CharSet.h"
#include "packets/Importer.h"
#include "packets/SaverPool.h"
#include "store/MailStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStored = 100000;
constexpr int kImported = 10000;
constexpr int kSmall = 300;
// The serials of the stored messages: far from those of the imported packets.
constexpr int kStoredSerials = 0x1000000;
constexpr int kImportedSerials = 0x10000;

// A store whose area BENCH holds `stored` messages, made once for the whole run (outside every
// timing) with the floor's system calls.
class StoreOfSize {
 public:
  explicit StoreOfSize(int stored) : store_("mobek-bench-large") {
    const std::string area = store_.root + "/Areas/BENCH";
    fs::create_directory(area);
    areaFd_ = open(area.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (stored > 0) SaveFloorFiles(areaFd_, kStoredSerials, stored, 8, false, false);
    MailDir = nullptr;
    SettleDisk();
  }
  Store& Get() {
    MailDir = store_.dir;
    return store_;
  }
  int AreaFd() const { return areaFd_; }
  // Removes what an iteration added.
  void RemoveImported(int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "2:500\\17.3 %08x", kImportedSerials + i);
      unlinkat(areaFd_, name, 0);
    }
  }

 private:
  Store store_;
  int areaFd_ = -1;
};

bool ImportInChild(Store& store, const std::string& packet, int expected);

StoreOfSize& StoreWith(int stored) {
  // Kept to the end of the run: making 100,000 files once is enough.
  static StoreOfSize* empty = nullptr;
  static StoreOfSize* large = nullptr;
  StoreOfSize*& sized = stored == 0 ? empty : large;
  if (sized == nullptr) {
    sized = new StoreOfSize(stored == 0 ? 0 : kStored);
    // A store that was imported into before, as every store is after its first run.
    ImportInChild(sized->Get(), EchoPacket(1, kImportedSerials), 1);
    sized->RemoveImported(1);
  }
  return *sized;
}

// One import run of `packet` in a child process, as mobek-exchange runs it; true when it
// stored `expected` messages.
bool ImportInChild(Store& store, const std::string& packet, int expected) {
  WriteBytes(store.root + "/Inbound/00000001.pkt", packet);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    QuietAlerter alerter;
    SetAlerter(&alerter);
    ImportOutcome outcome;
    Done done;
    new Importer(store.settings, &outcome, [&done] { done.Signal(); });
    const bool finished = done.Wait();
    _exit(finished && outcome.imported == expected ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ImportIntoStore(benchmark::State& state, int count) {
  StoreOfSize& sized = StoreWith(static_cast<int>(state.range(0)));
  const std::string packet = EchoPacket(count, kImportedSerials);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Store& store = sized.Get();
    SettleDisk();
    const double cpuBefore = CpuMicros(RUSAGE_CHILDREN);
    state.ResumeTiming();
    const bool ok = ImportInChild(store, packet, count);
    state.PauseTiming();
    cpu += CpuMicros(RUSAGE_CHILDREN) - cpuBefore;
    if (!ok) state.SkipWithError("the import did not store every message");
    sized.RemoveImported(count);
    state.ResumeTiming();
  }
  MailDir = nullptr;
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["cpu_us_per_msg"] = cpu / static_cast<double>(state.iterations() * count);
}

// 10,000 messages into the area of the given size.
void BM_ImportIntoArea(benchmark::State& state) {
  ImportIntoStore(state, kImported);
}

// 300 messages: the cost a run pays whatever it imports shows here.
void BM_SmallImportIntoArea(benchmark::State& state) {
  ImportIntoStore(state, kSmall);
}

// The floor of BM_ImportIntoArea: the saves' system calls into the same area, by as many
// threads as the importer has savers, with its background syncs and its final sync.
void BM_SaveSystemCallsFloorIntoArea(benchmark::State& state) {
  StoreOfSize& sized = StoreWith(static_cast<int>(state.range(0)));
  const int threads = SaverPool::DefaultSavers();
  const bool startWriteBack = SaverPool::AllowedProcessors() > threads;
  for (auto _ : state) {
    state.PauseTiming();
    sized.Get();
    SettleDisk();
    state.ResumeTiming();
    bool ok =
        SaveFloorFiles(sized.AreaFd(), kImportedSerials, kImported, threads, startWriteBack, true);
    if (BackgroundSync::SyncMailDirectory() != B_OK) ok = false;
    state.PauseTiming();
    if (!ok) state.SkipWithError("a file could not be saved");
    sized.RemoveImported(kImported);
    state.ResumeTiming();
  }
  MailDir = nullptr;
  state.SetItemsProcessed(state.iterations() * kImported);
}

}  // namespace

BENCHMARK(BM_SaveSystemCallsFloorIntoArea)
    ->Arg(0)
    ->Arg(kStored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ImportIntoArea)
    ->Arg(0)
    ->Arg(kStored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_SmallImportIntoArea)
    ->Arg(0)
    ->Arg(kStored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
