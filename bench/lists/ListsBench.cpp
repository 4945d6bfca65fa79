// The message list window at a large point's scale (an area of 100,000 messages) against its
// floors, side by side in one run:
//   HeadersFloor         the system calls of reading every header of the area: readdir, then
//                        per file open, the file type and the attribute record (two getxattr),
//                        fstat and close, on as many threads as the list's reader uses
//   HeadersFloorOneThread  the same on one thread
//   ReadArea             the list's reader: names, headers into rows, sorted, in batches
//   OpenListWindow       a list window of the area, from construction until every row is in
//                        and painted (the time the user waits). Counters: "first_screen_ms"
//                        when the first screen of rows was painted, "heap_per_row" the bytes of
//                        heap the open window holds per row, "longest_stall_ms" the longest
//                        the main thread was held meanwhile (by a handler, a paint, anything)
//   NextAtRow/10, NextAtRow/99990  one "Next message" handled with row 10 or row 99,990
//                        selected, and PreviousAtRow the same way up
//   SortByWritten, Threads   a click on the Written column, the threads' order: from the
//                        command until the rows are in their order, "longest_stall_ms" as above
//   AllRead              "All Read" over the area's 100,000 new messages, from the question's
//                        answer until every row shows its file's flags
//   AddRowsOneByOne      40,000 rows added one at a time to a list view (the kit's table)
//   ImportNoWindow, ImportListWindowOpen  the importer storing 10,000 messages with no list
//                        window open, and with one of the area open ("paints" counts how often
//                        it painted, "longest_stall_ms" as above)
// Every import starts from a fresh mail directory made outside the timing.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchImport.h"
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 100000;
constexpr int kImported = 10000;
TestDriver* driver = nullptr;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string TempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A mail directory with one area of 100,000 new messages, stored through the store: threads
// of a first message and its replies, every tenth to the point.
class BigArea {
 public:
  BigArea() : root_(TempDir("mobek-bench-lists")) {
    fs::create_directory(root_ + "/Areas");
    dir_ = std::make_unique<BDirectory>((root_ + "/Areas").c_str());
    MailDir = dir_.get();
    FidoMessage msg;
    const char body[] = "Hello All,\n\nan ordinary message.\n\n--- Mobek\n * Origin: a point\n";
    std::vector<std::string> ids;
    for (int i = 0; i < kMessages; ++i) {
      msg.Clear();
      std::strcpy(msg.area, "RU.BENCH");
      // Threads of three: a first message, a reply to it and a reply to the reply.
      const int first = i - i % 3;
      std::snprintf(msg.subject, sizeof msg.subject, "%sSubject %d",
                    i % 3 == 0 ? "" : "Re: ", (first * 7919) % 4000);
      std::strcpy(msg.from, "Ivan Petrov");
      std::strcpy(msg.to, i % 10 == 0 ? "Anna Point" : "All");
      std::snprintf(msg.msgId, sizeof msg.msgId, "2:5020\\1 %08X", 0x10000 + i);
      if (i % 3 != 0) std::strcpy(msg.reply, ids[static_cast<size_t>(i - 1)].c_str());
      msg.fromAddr = "2:5020/1";
      msg.written = 1200000000 + i;
      msg.flags = MSGF_NEW;
      msg.SetBody(body, sizeof body - 1);
      if (msg.Save() != B_OK) std::abort();
      ids.push_back(msg.msgId);
      paths_.push_back(root_ + "/Areas/RU.BENCH/" + msg.msgId);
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
  const std::vector<std::string>& Paths() const { return paths_; }
  void Install() { MailDir = dir_.get(); }

 private:
  std::string root_;
  std::unique_ptr<BDirectory> dir_;
  std::vector<std::string> paths_;
};

BigArea& Area() {
  static BigArea area;
  area.Install();
  return area;
}

size_t ReaderThreads() {
  return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1,
                            MsgListReader::kReadThreads);
}

// Reads every header's bytes as a reader must at least: the names, then each file's type and
// attribute record and its status.
void ReadHeadersFloor(const std::string& dirPath, size_t threads) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(dirPath.c_str());
  if (dir == nullptr) std::abort();
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  const int dirFd = ::dirfd(dir);
  std::atomic<size_t> next{0};
  auto work = [&] {
    char type[32];
    char value[4096];
    for (size_t i; (i = next.fetch_add(1)) < names.size();) {
      const int fd = ::openat(dirFd, names[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) std::abort();
      benchmark::DoNotOptimize(::fgetxattr(fd, "user.mime_type", type, sizeof type));
      benchmark::DoNotOptimize(::fgetxattr(fd, "user.mobek.attrs", value, sizeof value));
      struct stat st;
      ::fstat(fd, &st);
      ::close(fd);
    }
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; t++) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  ::closedir(dir);
}

void HeadersFloor(benchmark::State& state) {
  const std::string path = Area().AreaPath();
  for (auto _ : state) ReadHeadersFloor(path, ReaderThreads());
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["threads"] = static_cast<double>(ReaderThreads());
}

void HeadersFloorOneThread(benchmark::State& state) {
  const std::string path = Area().AreaPath();
  for (auto _ : state) ReadHeadersFloor(path, 1);
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void ReadArea(benchmark::State& state) {
  const std::string path = Area().AreaPath();
  for (auto _ : state) {
    std::vector<std::unique_ptr<MsgItem>> rows;
    std::vector<MsgItem*> sorted;
    MsgListReader::ReadArea(
        path.c_str(), "Anna Point", ListOrder(), [] { return true; },
        [&rows](MsgListBatch batch) {
          for (auto& row : batch.rows) rows.push_back(std::move(row));
        },
        &sorted);
    state.PauseTiming();
    if (rows.size() != kMessages) state.SkipWithError("rows missing");
    rows.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// The longest time the main thread was held (by a handler of any window, a paint, anything):
// a timer that should fire every millisecond notes the longest gap between two of its ticks.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
    });
  }
  void Start() {
    last_ = Clock::now();
    timer_.start();
  }
  // The longest gap since Start(), less the timer's own period.
  double Stop() {
    timer_.stop();
    const double longest = std::max(0.0, longest_ - 1);
    longest_ = 0;
    return longest;
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
};

// Notes when the list first painted a whole screen of rows.
class PaintWatch : public QObject {
 public:
  PaintWatch(MsgList* list, Clock::time_point start) : list_(list), start_(start) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    paints++;
    const float screen = list_->Bounds().Height() / std::max(1.0f, list_->RowHeight());
    if (firstScreen < 0 && static_cast<float>(list_->CountItems()) >= screen)
      firstScreen = MillisecondsSince(start_);
    return false;
  }
  MsgList* list_;
  Clock::time_point start_;
  double firstScreen = -1;
  std::atomic<int> paints{0};
};

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

MsgListWin* OpenArea(const ListOrder& order = ListOrder()) {
  entry_ref ref;
  get_ref_for_path(Area().AreaPath().c_str(), &ref);
  auto* window = new MsgListWin(nullptr, &ref, AreaDefaults(), order);
  driver->WaitFor([window] { return window->IsSettled(); }, 120000);
  driver->RunUntilIdle();
  return window;
}

void Close(BWindow* window) {
  window->Lock();
  window->Quit();
  driver->RunUntilIdle();
}

void OpenListWindow(benchmark::State& state) {
  entry_ref ref;
  get_ref_for_path(Area().AreaPath().c_str(), &ref);
  double firstScreen = 0;
  double heapPerRow = 0;
  double longest = 0;
  StallWatch stalls;
  for (auto _ : state) {
    state.PauseTiming();
    driver->RunUntilIdle();
    const size_t heapBefore = HeapInUse();
    state.ResumeTiming();
    stalls.Start();
    const auto start = Clock::now();

    auto* window = new MsgListWin(nullptr, &ref);
    PaintWatch watch(window->List(), start);
    window->List()->Widget()->installEventFilter(&watch);
    driver->WaitFor([&] { return window->IsSettled() && watch.paints > 0; }, 120000);
    driver->RunUntilIdle();
    state.PauseTiming();
    longest = std::max(longest, stalls.Stop());
    if (window->List()->CountItems() != kMessages) state.SkipWithError("rows missing");
    heapPerRow += static_cast<double>(HeapInUse() - heapBefore) / kMessages;
    firstScreen += watch.firstScreen;
    window->List()->Widget()->removeEventFilter(&watch);
    Close(window);
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["first_screen_ms"] = firstScreen / n;
  state.counters["heap_per_row"] = heapPerRow / n;
  state.counters["longest_stall_ms"] = longest;
}

// One move of the selection from `row`, timed in its handler.
void Move(benchmark::State& state, uint32 what) {
  MsgListWin* window = OpenArea();
  const auto row = static_cast<int32>(state.range(0));
  int moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window->Lock();
    window->List()->Select(row);
    window->Unlock();
    if (++moves % 1000 == 0) driver->RunUntilIdle();  // the requests to show rows
    BMessage move(what);
    state.ResumeTiming();
    window->Lock();
    window->MessageReceived(&move);
    window->Unlock();
  }
  Close(window);
}

void NextAtRow(benchmark::State& state) {
  Move(state, MSG_NEXT);
}

void PreviousAtRow(benchmark::State& state) {
  Move(state, MSG_PREVIOUS);
}

// From the command until the rows are in the new order.
void Reorder(benchmark::State& state, const ListOrder& from, const ListOrder& to) {
  MsgListWin* window = OpenArea(from);
  double longest = 0;
  StallWatch stalls;
  for (auto _ : state) {
    stalls.Start();
    window->Lock();
    window->SetOrder(to);
    window->Unlock();
    driver->WaitFor([window] { return window->IsSettled(); }, 120000);
    state.PauseTiming();
    longest = std::max(longest, stalls.Stop());
    window->Lock();
    window->SetOrder(from);
    window->Unlock();
    driver->WaitFor([window] { return window->IsSettled(); }, 120000);
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = longest;
  Close(window);
}

void SortByWritten(benchmark::State& state) {
  Reorder(state, ListOrder(), ListOrder{ListColumn::kWritten, true, false});
}

void Threads(benchmark::State& state) {
  Reorder(state, ListOrder(), ListOrder{ListColumn::kSubject, false, true});
}

void AllRead(benchmark::State& state) {
  MsgListWin* window = OpenArea();
  StallWatch stalls;
  double longest = 0;
  for (auto _ : state) {
    stalls.Start();
    driver->AnswerAlert("Mark Read");
    window->PostMessage(MSG_ALL_READ);
    driver->WaitFor(
        [window] {
          return window->IsSettled() && window->List()->CountItems() > 0 &&
                 (static_cast<MsgItem*>(window->List()->LastItem())->Flags() & MSGF_NEW) == 0 &&
                 (static_cast<MsgItem*>(window->List()->FirstItem())->Flags() & MSGF_NEW) == 0;
        },
        600000);
    longest = std::max(longest, stalls.Stop());
  }
  state.counters["longest_stall_ms"] = longest;
  state.SetItemsProcessed(state.iterations() * kMessages);
  Close(window);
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
  Close(window);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Ten thousand echomail messages for one area.
const std::string& ImportPacket() {
  static const std::string packet = EchoPacket(kImported, [](int i, FixtureMessage* message) {
    message->fromName = "Ivan Petrov";
    message->toName = i % 10 == 0 ? "Anna Point" : "All";
    message->subject =
        (i % 3 == 0 ? "Re: Subject " : "Subject ") + std::to_string((i * 7919) % 4000);
    message->text += "Hello All,\r\ran ordinary message.\r--- Generator\r * Origin: a point\r";
  });
  return packet;
}

class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints++;
    return false;
  }
  std::atomic<int> paints{0};
};

void Import(benchmark::State& state, bool withWindow) {
  QuietAlerter alerter;
  SetAlerter(&alerter);
  int paints = 0;
  double longest = 0;
  StallWatch stalls;
  for (auto _ : state) {
    state.PauseTiming();
    auto sandbox = std::make_unique<ImportSandbox>(ImportPacket());
    MsgListWin* window = nullptr;
    PaintCounter counter;
    if (withWindow) {
      entry_ref ref;
      get_ref_for_path((sandbox->Root() + "/Areas/RU.BENCH").c_str(), &ref);
      window = new MsgListWin(nullptr, &ref);
      driver->WaitFor([window] { return window->IsSettled(); });
      driver->RunUntilIdle();
      window->List()->Widget()->installEventFilter(&counter);
    }
    ::sync();
    stalls.Start();
    state.ResumeTiming();
    if (!sandbox->Import(driver)) state.SkipWithError("the import did not end");
    if (window != nullptr) {
      driver->WaitFor(
          [window] { return window->List()->CountItems() == kImported && window->IsSettled(); },
          60000);
    }
    state.PauseTiming();
    longest = std::max(longest, stalls.Stop());
    if (window != nullptr) {
      if (window->List()->CountItems() != kImported) state.SkipWithError("rows missing");
      window->List()->Widget()->removeEventFilter(&counter);
      paints += counter.paints.load();
      Close(window);
    }
    driver->RunUntilIdle();
    sandbox.reset();
    state.ResumeTiming();
  }
  SetAlerter(nullptr);
  if (withWindow)
    state.counters["paints"] =
        static_cast<double>(paints) / static_cast<double>(state.iterations());
  state.counters["longest_stall_ms"] = longest;
  state.SetItemsProcessed(state.iterations() * kImported);
  Area().Install();
}

void ImportNoWindow(benchmark::State& state) {
  Import(state, false);
}

void ImportListWindowOpen(benchmark::State& state) {
  Import(state, true);
}

}  // namespace

BENCHMARK(HeadersFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeadersFloorOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadArea)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenListWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NextAtRow)->Arg(10)->Arg(kMessages - 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviousAtRow)->Arg(10)->Arg(kMessages - 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortByWritten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AddRowsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportNoWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ImportListWindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Last: it leaves every message of the area read.
BENCHMARK(AllRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  return RunBenchmarksInApplication(argc, argv, "application/x-vnd.mobek-lists-bench", &driver);
}
