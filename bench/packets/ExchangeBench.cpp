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

#include "BenchKit.h"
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

// Ten thousand echomail messages from the point to its boss, as a tosser would receive them.
const std::string& BenchPacket() {
  static const std::string packet = EchoPacket(kMessages);
  return packet;
}

FidoAddr Addr(const char* text) {
  return BenchAddr(text);
}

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
void ConvertOnly(benchmark::State& state, const std::string& bytes) {
  Store store("mobek-bench-convert");
  // The area exists, as it does from the first saved message of an import on: its settings are
  // read once, not looked for again with every message.
  fs::create_directory(store.root + "/Areas/BENCH");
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

void BM_MobekConvertOnly(benchmark::State& state) {
  ConvertOnly(state, BenchPacket());
}

// Every message names a set of its own (CHRS) other than its area's, as a CP866 echo in an area
// without a set does: each message is converted with a table the area did not name.
void BM_MobekConvertOnlyOtherSet(benchmark::State& state) {
  static const std::string packet = EchoPacket(kMessages, 0x10000, "CP866 2");
  ConvertOnly(state, packet);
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
    bool ok = SaveFloorFiles(dirFd, 0x10000, kMessages, threads, startWriteBack, true);
    if (BackgroundSync::SyncMailDirectory() != B_OK) ok = false;
    state.PauseTiming();
    MailDir = nullptr;
    cpu += CpuMicros(RUSAGE_SELF) - cpuBefore;
    if (!ok) state.SkipWithError("a file could not be saved");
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
BENCHMARK(BM_MobekConvertOnlyOtherSet)->Unit(benchmark::kMillisecond)->UseRealTime();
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
