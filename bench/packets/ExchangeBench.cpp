// Import of one generated packet of 10,000 echomail messages by our importer and by crashmail
// tossing it into a one-file-per-message area, side by side; and export of 10,000 flagged
// messages. Every iteration starts from fresh directories, prepared outside the timing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/Alerter.h"
#include "app/Message.h"
#include "crashmail_sandbox.h"
#include "import_packet_builder.h"
#include "packets/BackgroundSync.h"
#include "packets/CharSet.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "packets/PacketImport.h"
#include "packets/PacketReader.h"
#include "packets/SaverPool.h"
#include "storage/Directory.h"
#include "storage/File.h"
#include "storage/Index.h"
#include "storage/UnnamedLink.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 10000;

// Processor time (user and system) of this process's threads, or of its ended children, in
// microseconds: what a run costs the processors, beside its wall time.
double CpuMicros(int who) {
  struct rusage usage;
  getrusage(who, &usage);
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

class QuietAlerter : public Alerter {
 public:
  int32 Go(const char*, const char* text, const char*, const char*, const char*,
           alert_kind) override {
    last = text;
    return 0;
  }
  std::string last;
};

class Done {
 public:
  void Signal() {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::minutes(5), [this] { return done_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
};

FidoAddr Addr(const char* text) {
  FidoAddr address;
  address = text;
  return address;
}

// Ten thousand echomail messages from the point to its boss, as a tosser would receive them.
const std::string& BenchPacket() {
  static const std::string packet = [] {
    PacketBuilder builder;
    builder.Header(Addr(CrashmailSandbox::kPointAddr), Addr(CrashmailSandbox::kBossAddr), 2,
                   "secret");
    const std::string body =
        "This is a line of an ordinary echomail message, as long as most lines are.\r"
        "A second line follows it, and then a third one with a few more words in it.\r"
        "\r"
        "Regards, and see you in the next message of this generated packet.\r"
        "Gr\xFC\xDF"
        "e aus K\xF6ln, \xE0 bient\xF4t.\r";
    for (int i = 0; i < kMessages; ++i) {
      FixtureMessage message;
      message.from = Addr("2:500/17.3");
      message.to = Addr("2:500/17.0");
      message.fromName = "Point User";
      message.toName = "All";
      message.subject = "Generated message " + std::to_string(i);
      char msgId[32];
      std::snprintf(msgId, sizeof msgId, "2:500/17.3 %08x", 0x10000 + i);
      message.text = "AREA:BENCH\r\x01MSGID: " + std::string(msgId) + "\r" + body +
                     "--- Generator\r * Origin: A generated point (2:500/17.3)\r";
      builder.Message(message);
    }
    builder.Terminator();
    return builder.Bytes();
  }();
  return packet;
}

// Writes back what the set-up left dirty (the last iteration's trees being removed, the new
// one being made), so the importer's sync of its own messages is not charged for it.
void SettleDisk() {
  sync();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh mail directory with its export index, installed as MailDir.
struct Store {
  explicit Store(const char* prefix) : root(MakeTempDir(prefix)) {
    fs::create_directory(root + "/Areas");
    fs::create_directory(root + "/Inbound");
    fs::create_directory(root + "/Outbound");
    dir = new BDirectory((root + "/Areas").c_str());
    MailDir = dir;
    BVolume volume(dir);
    fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0);
    settings.AddString(INBOUND, (root + "/Inbound").c_str());
    settings.AddString(OUTBOUND, (root + "/Outbound").c_str());
    settings.AddString(ORIGIN, "Benchmark point");
  }
  ~Store() {
    MailDir = nullptr;
    delete dir;
    RemoveTree(root);
  }
  std::string root;
  BDirectory* dir;
  BMessage settings;
};

void BM_MobekImport(benchmark::State& state) {
  QuietAlerter alerter;
  SetAlerter(&alerter);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Made and removed outside the timing: removing 10,000 files costs as much as making them.
    auto owned = std::make_unique<Store>("mobek-bench-import");
    Store& store = *owned;
    WriteBytes(store.root + "/Inbound/00000001.pkt", BenchPacket());
    Done done;
    SettleDisk();
    const double cpuBefore = CpuMicros(RUSAGE_SELF);
    state.ResumeTiming();
    new Importer(store.settings, [&done] { done.Signal(); });
    if (!done.Wait()) state.SkipWithError("the importer did not finish");
    state.PauseTiming();
    cpu += CpuMicros(RUSAGE_SELF) - cpuBefore;
    const size_t stored = static_cast<size_t>(std::distance(
        fs::directory_iterator(store.root + "/Areas/BENCH"), fs::directory_iterator()));
    if (stored != kMessages) state.SkipWithError("not every message was stored");
    owned.reset();
    state.ResumeTiming();
  }
  SetAlerter(nullptr);
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["cpu_us_per_msg"] = cpu / static_cast<double>(state.iterations() * kMessages);
}

// The same import with every message saved on the importer's own thread, one after the other,
// as the importer did before it had savers: what the savers gain, in the same run.
void BM_MobekImportOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto owned = std::make_unique<Store>("mobek-bench-import1");
    Store& store = *owned;
    const std::string path = store.root + "/Inbound/00000001.pkt";
    WriteBytes(path, BenchPacket());
    SettleDisk();
    state.ResumeTiming();
    {
      BFile file(path.c_str(), B_READ_ONLY);
      PacketImport import(nullptr, nullptr);
      ImportCounts counts;
      if (import.Import(&file, &counts) != B_OK || counts.imported != kMessages) {
        state.SkipWithError("the packet was not imported whole");
      }
    }
    unlink(path.c_str());
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// The importer's own share: reading the packet and converting every message into a record,
// without saving (what remains of an import is the store's).
void BM_MobekConvertOnly(benchmark::State& state) {
  Store store("mobek-bench-convert");
  // The area exists, as it does from the first saved message of an import on: its settings are
  // read once, not looked for again with every message.
  fs::create_directory(store.root + "/Areas/BENCH");
  const std::string& bytes = BenchPacket();
  for (auto _ : state) {
    PacketReader reader;
    if (reader.SetTo(bytes.data(), bytes.size()) != B_OK) state.SkipWithError("unreadable");
    PacketImport import(nullptr);
    FidoMessage message;
    PackedMessage packed;
    int converted = 0;
    while (reader.NextMessage(&packed) == B_OK) {
      import.Convert(packed, reader.Header().PacketAddress(), &message);
      benchmark::DoNotOptimize(message.body);
      message.body = nullptr;
      ++converted;
    }
    if (converted != kMessages) state.SkipWithError("not every message was converted");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// crashmail's toss; with `durable`, also the sync that puts what it stored on disk, as our import
// does before it deletes a packet.
void CrashmailToss(benchmark::State& state, bool durable) {
  if (!CrashmailInstalled()) {
    state.SkipWithError("crashmail is not installed");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto owned = std::make_unique<CrashmailSandbox>();
    CrashmailSandbox& sandbox = *owned;
    sandbox.Configure({"BENCH"}, "secret");
    WriteBytes(sandbox.Inbound() + "/00000001.pkt", BenchPacket());
    SettleDisk();
    const double cpuBefore = CpuMicros(RUSAGE_CHILDREN);
    state.ResumeTiming();
    int status = sandbox.Toss();
    if (durable && status == 0) {
      const int fd = open(sandbox.Root().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
      if (fd < 0 || syncfs(fd) != 0) status = -1;
      if (fd >= 0) close(fd);
    }
    state.PauseTiming();
    cpu += CpuMicros(RUSAGE_CHILDREN) - cpuBefore;
    if (status != 0) state.SkipWithError("crashmail failed");
    // The area's first file is the highwater mark crashmail keeps; the rest are messages.
    const size_t stored = static_cast<size_t>(
        std::distance(fs::directory_iterator(sandbox.AreaDir("BENCH")), fs::directory_iterator()));
    if (stored < kMessages) state.SkipWithError("crashmail did not store every message");
    owned.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["cpu_us_per_msg"] = cpu / static_cast<double>(state.iterations() * kMessages);
}

// The floor of a durable import in this store: the system calls that saving one message takes
// (an unnamed file, its text, the type and record attributes, its time, its name), made for
// every message of the packet by as many threads as the importer has savers, with the same
// background syncs and the same write-back start, and the sync at the end. No reading,
// converting, queueing or name mapping: what is left of the import's time is the file
// system's.
void BM_SaveSystemCallsFloor(benchmark::State& state) {
  const int threads = SaverPool::DefaultSavers();
  const bool startWriteBack = SaverPool::AllowedProcessors() > threads;
  const std::string body(420, 'x');
  const std::string type = FIDO_MSG_TYPE;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = MakeTempDir("mobek-bench-floor");
    const int dirFd = open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    SettleDisk();
    const double cpuBefore = CpuMicros(RUSAGE_SELF);
    BDirectory mailDir(dir.c_str());
    MailDir = &mailDir;
    state.ResumeTiming();
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    auto background = std::make_unique<BackgroundSync>();
    auto save = [&] {
      for (int i = next++; i < kMessages; i = next++) {
        char name[32];
        std::snprintf(name, sizeof name, "2:500\\17.3 %08x", 0x10000 + i);
        // Every record differs, as the messages' do: equal attribute blocks would be shared.
        std::string record(190, 'r');
        std::memcpy(record.data(), name, std::strlen(name));
        const int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        bool ok =
            fd >= 0 && write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
        ok = ok && fsetxattr(fd, "user.mime_type", type.data(), type.size(), 0) == 0;
        ok = ok && fsetxattr(fd, "user.mobek.attrs", record.data(), record.size(), 0) == 0;
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        ok = ok && futimens(fd, times) == 0;
        if (ok && startWriteBack) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ok = ok && storage_detail::LinkUnnamedFile(fd, dirFd, name) == 0;
        if (fd >= 0) close(fd);
        if (!ok) ++failures;
        background->NoteSaved();
      }
    };
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t) savers.emplace_back(save);
    for (std::thread& saver : savers) saver.join();
    background.reset();
    if (BackgroundSync::SyncMailDirectory() != B_OK) ++failures;
    state.PauseTiming();
    MailDir = nullptr;
    cpu += CpuMicros(RUSAGE_SELF) - cpuBefore;
    if (failures.load() != 0) state.SkipWithError("a file could not be saved");
    close(dirFd);
    RemoveTree(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["cpu_us_per_msg"] = cpu / static_cast<double>(state.iterations() * kMessages);
}

void BM_CrashmailToss(benchmark::State& state) {
  CrashmailToss(state, false);
}
void BM_CrashmailTossAndSync(benchmark::State& state) {
  CrashmailToss(state, true);
}

void BM_MobekExport(benchmark::State& state) {
  QuietAlerter alerter;
  SetAlerter(&alerter);
  for (auto _ : state) {
    state.PauseTiming();
    auto owned = std::make_unique<Store>("mobek-bench-export");
    Store& store = *owned;
    fs::create_directory(store.root + "/Areas/BENCH");
    FidoArea area;
    area.Clear();
    std::snprintf(area.name, sizeof area.name, "BENCH");
    area.yourAddr = Addr("2:500/17.3");
    area.exportAddr = Addr("2:500/17.0");
    area.Save();
    const std::string body = "A line of text written by the user.\nAnd a second one, with ü.\n";
    for (int i = 0; i < kMessages; ++i) {
      FidoMessage message;
      std::snprintf(message.area, sizeof message.area, "BENCH");
      std::snprintf(message.from, sizeof message.from, "Point User");
      std::snprintf(message.to, sizeof message.to, "All");
      std::snprintf(message.subject, sizeof message.subject, "Flagged message %d", i);
      message.fromAddr = area.yourAddr;
      message.toAddr = area.exportAddr;
      message.flags = MSGF_EXPORT;
      message.SetBody(body.c_str(), body.size());
      message.Save();
    }
    Done done;
    SettleDisk();
    state.ResumeTiming();
    new Exporter(store.settings, [&done] { done.Signal(); });
    if (!done.Wait()) state.SkipWithError("the exporter did not finish");
    state.PauseTiming();
    if (alerter.last != "Exported " + std::to_string(kMessages) + " messages.") {
      state.SkipWithError("not every message was exported");
    }
    owned.reset();
    state.ResumeTiming();
  }
  SetAlerter(nullptr);
  state.SetItemsProcessed(state.iterations() * kMessages);
}

}  // namespace

BENCHMARK(BM_MobekImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MobekImportOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MobekConvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrashmailToss)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CrashmailTossAndSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveSystemCallsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MobekExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  // The tables the program ships, from the source tree.
  CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSETS_DIR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
