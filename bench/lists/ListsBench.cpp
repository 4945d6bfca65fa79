// The message list window against its floors, side by side in one run:
//   LoadHeaderFloor     open, the file type and the attribute record (two getxattr), fstat, close
//   LoadHeader          FidoMessage::LoadHeader of the same files
//   ReadRows            the worker's read of an area of 10,000 messages: headers, rows, sort
//   OpenListWindow      a list window of that area, from construction until every row is in
//                       and painted (the time the user waits); the counter "first_rows_ms" is
//                       when the first rows showed
//   AddRowsOneByOne     40,000 rows added one at a time to a list view
//   ImportNoWindow      the importer storing 10,000 messages, no list window open
//   ImportListWindowOpen  the same with a list window of the area open; "paints" counts how
//                       often the list painted while the import ran
// Every iteration of the imports starts from a fresh mail directory made outside the timing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Alerter.h"
#include "app/Application.h"
#include "import_packet_builder.h"
#include "interface/ListItem.h"
#include "interface/ListView.h"
#include "interface/Window.h"
#include "lists/MsgList.h"
#include "lists/MsgListReader.h"
#include "lists/MsgListWin.h"
#include "packets/CharSet.h"
#include "packets/Importer.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "testing/TestDriver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 10000;
TestDriver* driver = nullptr;

std::string TempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A mail directory with one area of 10,000 messages, stored through the store.
class BigArea {
 public:
  BigArea() : root_(TempDir("mobek-bench-lists")) {
    fs::create_directory(root_ + "/Areas");
    dir_ = std::make_unique<BDirectory>((root_ + "/Areas").c_str());
    MailDir = dir_.get();
    FidoMessage msg;
    const char body[] = "Hello All,\n\nan ordinary message.\n\n--- Mobek\n * Origin: a point\n";
    for (int i = 0; i < kMessages; ++i) {
      msg.Clear();
      std::strcpy(msg.area, "RU.BENCH");
      std::snprintf(msg.subject, sizeof msg.subject, "%sSubject %d", i % 3 == 0 ? "Re: " : "",
                    (i * 7919) % 4000);
      std::strcpy(msg.from, "Ivan Petrov");
      std::strcpy(msg.to, i % 10 == 0 ? "Anna Point" : "All");
      msg.fromAddr = "2:5020/1";
      msg.written = 1200000000 + i;
      msg.flags = MSGF_NEW;
      msg.SetBody(body, sizeof body - 1);
      if (msg.Save() != B_OK) std::abort();
      paths_.push_back(root_ + "/Areas/RU.BENCH/" + msg.msgId);
      entry_ref ref;
      if (get_ref_for_path(paths_.back().c_str(), &ref) != B_OK) std::abort();
      refs_.push_back(ref);
    }
    ::sync();
  }
  ~BigArea() {
    MailDir = nullptr;
    dir_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string AreaPath() const { return root_ + "/Areas/RU.BENCH"; }
  const std::vector<entry_ref>& Refs() const { return refs_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::string root_;
  std::unique_ptr<BDirectory> dir_;
  std::vector<std::string> paths_;
  std::vector<entry_ref> refs_;
};

BigArea& Area() {
  static BigArea area;
  MailDir = nullptr;
  return area;
}

void LoadHeaderFloor(benchmark::State& state) {
  const std::vector<std::string>& paths = Area().Paths();
  char type[32];
  char value[4096];
  size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i++ % paths.size()].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) std::abort();
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.mime_type", type, sizeof type));
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.mobek.attrs", value, sizeof value));
    struct stat st;
    ::fstat(fd, &st);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

void LoadHeader(benchmark::State& state) {
  const std::vector<entry_ref>& refs = Area().Refs();
  FidoMessage msg;
  size_t i = 0;
  for (auto _ : state) {
    if (msg.LoadHeader(refs[i++ % refs.size()]) != B_OK) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

void ReadRows(benchmark::State& state) {
  const std::string path = Area().AreaPath();
  for (auto _ : state) {
    std::vector<std::unique_ptr<MsgItem>> rows;
    MsgListReader::ReadRows(
        path.c_str(), "Anna Point", [] { return true; }, &rows);
    if (rows.size() != kMessages) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints++;
    return false;
  }
  std::atomic<int> paints{0};
};

void OpenListWindow(benchmark::State& state) {
  entry_ref ref;
  get_ref_for_path(Area().AreaPath().c_str(), &ref);
  double firstRows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto* window = new MsgListWin(nullptr, &ref);
    bool sawFirst = false;
    driver->WaitFor(
        [&] {
          if (!sawFirst && window->List()->CountItems() > 0) {
            sawFirst = true;
            firstRows +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
          }
          return !window->IsReading();
        },
        60000);
    driver->RunUntilIdle();
    if (window->List()->CountItems() != kMessages) state.SkipWithError("rows missing");
    state.PauseTiming();
    window->Lock();
    window->Quit();
    driver->RunUntilIdle();
    state.ResumeTiming();
  }
  state.counters["first_rows_ms"] = firstRows / static_cast<double>(state.iterations());
}

class Row : public BListItem {
 public:
  void DrawItem(BView*, BRect, bool) override {}
};

void AddRowsOneByOne(benchmark::State& state) {
  constexpr int kRows = 40000;
  std::vector<std::unique_ptr<Row>> rows(kRows);
  for (auto& row : rows) row = std::make_unique<Row>();
  auto* window = new BWindow(BRect(0, 0, 299, 299), "rows", B_DOCUMENT_WINDOW, 0);
  auto* list = new BListView(BRect(0, 0, 299, 299), "list");
  window->AddChild(list);
  for (auto _ : state) {
    window->Lock();
    // Each row in the middle, which moves half the table every time.
    for (int i = 0; i < kRows; i++) list->AddItem(rows[i].get(), list->CountItems() / 2);
    state.PauseTiming();
    list->MakeEmpty();
    window->Unlock();
    state.ResumeTiming();
  }
  window->Lock();
  window->Quit();
  driver->RunUntilIdle();
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Ten thousand echomail messages for one area.
const std::string& ImportPacket() {
  static const std::string packet = [] {
    PacketBuilder builder;
    FidoAddr from;
    from = "2:500/17.0";
    FidoAddr to;
    to = "2:500/17.3";
    builder.Header(from, to, 2, "secret");
    for (int i = 0; i < kMessages; ++i) {
      FixtureMessage message;
      message.from = from;
      message.to = to;
      message.fromName = "Ivan Petrov";
      message.toName = i % 10 == 0 ? "Anna Point" : "All";
      message.subject =
          (i % 3 == 0 ? "Re: Subject " : "Subject ") + std::to_string((i * 7919) % 4000);
      char msgId[32];
      std::snprintf(msgId, sizeof msgId, "2:5020/1 %08x", 0x10000 + i);
      message.text = "AREA:RU.BENCH\r\x01MSGID: " + std::string(msgId) +
                     "\rHello All,\r\ran ordinary message.\r--- Generator\r * Origin: a point\r";
      builder.Message(message);
    }
    builder.Terminator();
    return builder.Bytes();
  }();
  return packet;
}

class QuietAlerter : public Alerter {
 public:
  int32 Go(const char*, const char*, const char*, const char*, const char*, alert_kind) override {
    return 0;
  }
};

void Import(benchmark::State& state, bool withWindow) {
  QuietAlerter alerter;
  SetAlerter(&alerter);
  int paints = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = TempDir("mobek-bench-import");
    for (const char* sub : {"/Areas/RU.BENCH", "/Inbound", "/Outbound"})
      fs::create_directories(root + sub);
    {
      std::ofstream out(root + "/Inbound/00000001.pkt", std::ios::binary);
      out << ImportPacket();
    }
    auto dir = std::make_unique<BDirectory>((root + "/Areas").c_str());
    MailDir = dir.get();
    BMessage settings;
    settings.AddString(INBOUND, (root + "/Inbound").c_str());
    settings.AddString(OUTBOUND, (root + "/Outbound").c_str());
    settings.AddString(ORIGIN, "Benchmark point");
    MsgListWin* window = nullptr;
    PaintCounter counter;
    if (withWindow) {
      entry_ref ref;
      get_ref_for_path((root + "/Areas/RU.BENCH").c_str(), &ref);
      window = new MsgListWin(nullptr, &ref);
      driver->WaitFor([window] { return !window->IsReading(); });
      driver->RunUntilIdle();
      window->List()->Widget()->installEventFilter(&counter);
    }
    ::sync();
    std::atomic<bool> done{false};
    state.ResumeTiming();
    new Importer(settings, [&done] {
      done.store(true);
      be_app->PostMessage('WAKE');  // so that the waiting event loop looks again
    });
    // The main thread runs the event loop meanwhile, as the program does.
    driver->WaitFor([&] { return done.load(); }, 300000);
    if (window != nullptr) {
      driver->WaitFor([window] { return window->List()->CountItems() == kMessages; }, 60000);
    }
    state.PauseTiming();
    if (window != nullptr) {
      if (window->List()->CountItems() != kMessages) state.SkipWithError("rows missing");
      window->List()->Widget()->removeEventFilter(&counter);
      paints += counter.paints.load();
      window->Lock();
      window->Quit();
    }
    driver->RunUntilIdle();
    MailDir = nullptr;
    dir.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    state.ResumeTiming();
  }
  SetAlerter(nullptr);
  if (withWindow)
    state.counters["paints"] =
        static_cast<double>(paints) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void ImportNoWindow(benchmark::State& state) {
  Import(state, false);
}

void ImportListWindowOpen(benchmark::State& state) {
  Import(state, true);
}

}  // namespace

BENCHMARK(LoadHeaderFloor);
BENCHMARK(LoadHeader);
BENCHMARK(ReadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenListWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddRowsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportNoWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ImportListWindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ImportNoWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ImportListWindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSETS_DIR);
  TestDriver::Prepare();
  BApplication app("application/x-vnd.mobek-lists-bench");
  TestDriver testDriver(&app);
  driver = &testDriver;
  if (!testDriver.Start()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  driver = nullptr;
  return 0;
}
