// The export index over a large store, each beside its floor in one run:
//
// - building the index from the files (what the setup tool, "Rebuild index" and a stale or
//   restored index cost) against the floor of walking the same tree and reading every file's
//   attribute record once (readdir and one lgetxattr per file);
// - the exporter's query for the flagged messages (the index's look at itself, the query and
//   the check of every match against its file) against the floor of reading the attribute
//   records of those files by their known paths (open, fgetxattr, close).
//
// The store is made once per size (message files of 100 areas, every 1000th flagged) and
// removed at the end; a million files take a minute to make.
//
//   build/rel/bench/storage/index_bench [--benchmark_filter=/1000000]

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/AttrRecord.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/Query.h"
#include "storage/Volume.h"

namespace {

constexpr int kAreas = 100;
constexpr int64 kFlagEvery = 1000;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

std::string MessageRecord(bool flagged) {
  AttrRecord record;
  record.Set("Fido:From", 'CSTR', std::string("Joe Bloggs of Somewhere\0", 24));
  record.Set("Fido:FromF", 'RAWT', std::string("\x02\x00\x59\x01\x02\x00\x09\x00", 8));
  record.Set("Fido:To", 'CSTR', std::string("All\0", 4));
  record.Set("Fido:ToF", 'RAWT', std::string(8, '\0'));
  record.Set("Fido:Subject", 'CSTR', std::string("Re: a subject line of an ordinary length\0", 42));
  record.Set("Fido:Flags", 'SHRT', std::string(flagged ? "\x01\x00" : "\x02\x00", 2));
  if (flagged) record.Set("Fido:Export", 'CSTR', std::string("A\0", 2));
  return record.Encode();
}

// A store of `files` message files with the export index made over it.
class Store {
 public:
  explicit Store(int64 files) {
    char pattern[] = "/tmp/mobek-index-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    const std::string plain = MessageRecord(false);
    const std::string flagged = MessageRecord(true);
    for (int area = 0; area < kAreas; area++) mkdir(AreaPath(area).c_str(), 0755);
    for (int64 i = 0; i < files; i++) {
      const std::string path = AreaPath(static_cast<int>(i % kAreas)) + "/" + std::to_string(i);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      const bool isFlagged = i % kFlagEvery == 0;
      const std::string& record = isFlagged ? flagged : plain;
      fsetxattr(fd, "user.mime_type", "text/Fido-msg", 13, 0);
      fsetxattr(fd, AttrRecord::kXattrName, record.data(), record.size(), 0);
      close(fd);
      if (isFlagged) flaggedPaths_.push_back(path);
    }
    BDirectory dir(root_.c_str());
    BVolume volume(&dir);
    ok_ = fs_create_index(volume, "Fido:Export", 'CSTR', 0) == B_OK;
  }
  ~Store() { nftw(root_.c_str(), RemoveOne, 64, FTW_DEPTH | FTW_PHYS); }

  bool Ok() const { return ok_; }
  const std::string& Root() const { return root_; }
  const std::vector<std::string>& Flagged() const { return flaggedPaths_; }
  std::string AreaPath(int area) const { return root_ + "/AREA" + std::to_string(area); }

 private:
  std::string root_;
  std::vector<std::string> flaggedPaths_;
  bool ok_ = false;
};

Store& StoreOf(int64 files) {
  static std::map<int64, std::unique_ptr<Store>> stores;
  std::unique_ptr<Store>& store = stores[files];
  if (store == nullptr) {
    // One size at a time on the disk.
    stores.clear();
    std::unique_ptr<Store>& fresh = stores[files];
    fresh = std::make_unique<Store>(files);
    return *fresh;
  }
  return *store;
}

void BM_IndexBuild(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  if (!store.Ok()) state.SkipWithError("no index");
  for (auto _ : state) {
    if (fs_rebuild_index(store.Root().c_str(), "Fido:Export", 'CSTR') != B_OK)
      state.SkipWithError("rebuild failed");
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}

// readdir of every folder and one read of every file's record, as the walk must at least.
void BM_IndexBuildFloor(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    int64 read = 0;
    std::vector<std::string> folders{store.Root()};
    while (!folders.empty()) {
      const std::string folder = folders.back();
      folders.pop_back();
      DIR* dir = opendir(folder.c_str());
      if (dir == nullptr) continue;
      while (const struct dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        const std::string path = folder + "/" + d->d_name;
        if (d->d_type == DT_DIR) folders.push_back(path);
        if (lgetxattr(path.c_str(), AttrRecord::kXattrName, buffer.data(), buffer.size()) > 0)
          read++;
      }
      closedir(dir);
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}

// What the exporter does to find its messages: the index's look at itself, then the query.
void BM_ExportQuery(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  const size_t expected = store.Flagged().size();
  for (auto _ : state) {
    BDirectory dir(store.Root().c_str());
    BVolume volume(&dir);
    IndexState found;
    if (fs_stat_index(volume, "Fido:Export") != B_OK || fs_refresh_index(volume, &found) != B_OK ||
        found != IndexState::kCurrent)
      state.SkipWithError("index not current");
    BQuery query;
    query.SetVolume(&volume);
    query.SetPredicate("Fido:Export = 'A'");
    query.Fetch();
    size_t count = 0;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) count++;
    if (count != expected) state.SkipWithError("wrong count");
  }
  state.counters["matches"] = static_cast<double>(expected);
}

// Reading the records of the flagged files, their paths known.
void BM_ExportQueryFloor(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    size_t count = 0;
    for (const std::string& path : store.Flagged()) {
      const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      if (fgetxattr(fd, AttrRecord::kXattrName, buffer.data(), buffer.size()) > 0) count++;
      close(fd);
    }
    benchmark::DoNotOptimize(count);
  }
  state.counters["matches"] = static_cast<double>(store.Flagged().size());
}

// Each size's benchmarks one after the other, so that its store is made once.
#define MOBEK_INDEX_BENCHMARKS(files)                                                      \
  BENCHMARK(BM_IndexBuild)->Arg(files)->Unit(benchmark::kMillisecond)->UseRealTime();      \
  BENCHMARK(BM_IndexBuildFloor)->Arg(files)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(BM_ExportQuery)->Arg(files)->Unit(benchmark::kMillisecond)->UseRealTime();     \
  BENCHMARK(BM_ExportQueryFloor)->Arg(files)->Unit(benchmark::kMillisecond)->UseRealTime()
MOBEK_INDEX_BENCHMARKS(100000);
MOBEK_INDEX_BENCHMARKS(1000000);

}  // namespace

BENCHMARK_MAIN();
