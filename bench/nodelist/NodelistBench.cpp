// How fast the nodelist compiles and answers, side by side with its floor in one run:
//   Compile/30000      a weekly list of 30,000 systems (zones, regions, hosts, hubs, nodes)
//                      read, parsed, sorted and written as the index (target: at most 1 s)
//   ReadAndSplitFloor  the same file only read and split into lines: the least a compile costs
//   FindAddress        one lookup by address in the index as the window asks it, the check
//                      that the file is unchanged included (target: at most 5 ms)
//   CompleteName       the names offered for a typed beginning: the address book, then the
//                      sysops of the list (target: at most 5 ms)
//   SortedVectorFloor  a binary search in a plain sorted vector of the same addresses
// Release build: bench/nodelist/nodelist_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/Message.h"
#include "nodelist/AddressBook.h"
#include "nodelist/AddressLookup.h"
#include "nodelist/Nodediff.h"
#include "nodelist/NodelistCompiler.h"
#include "nodelist/NodelistIndex.h"
#include "store/Settings.h"
#include "tests/nodelist/NodelistMaker.h"
#include "tests/packets/crashmail_sandbox.h"

namespace {

constexpr int kSystems = 30000;

struct Fixture {
  Fixture() : dir(MakeTempDir("mobek-nodelist-bench")) {
    std::ofstream(dir + "/NODELIST.003", std::ios::binary)
        << ListText(";A Bench list -- Day number 003", GeneratedLines(kSystems));
    settings.AddString(NODELIST_FILE, (dir + "/NODELIST.003").c_str());
    CompileReport report;
    CompileNodelist(FindNodelistSources(settings), dir + "/" + NODELIST_INDEX_NAME, &report);
    systems = report.systems;
    for (int i = 0; i < 200; ++i) {
      FidoAddr address{2, static_cast<int16>(5000 + i), static_cast<int16>(i), 0};
      NoteNetmailRecipient(dir + "/" + ADDRESS_BOOK_NAME, "Person " + std::to_string(i), address,
                           i);
    }
  }
  ~Fixture() { RemoveTree(dir); }

  std::string dir;
  BMessage settings;
  size_t systems = 0;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_Compile(benchmark::State& state) {
  Fixture& fixture = Shared();
  const NodelistSources sources = FindNodelistSources(fixture.settings);
  const std::string index = fixture.dir + "/bench-index";
  for (auto _ : state) {
    CompileReport report;
    if (CompileNodelist(sources, index, &report) != B_OK) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(report.systems);
  }
  state.counters["systems"] = static_cast<double>(fixture.systems);
}
BENCHMARK(BM_Compile)->Arg(kSystems)->Unit(benchmark::kMillisecond);

void BM_ReadAndSplitFloor(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    std::ifstream in(fixture.dir + "/NODELIST.003", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string_view> lines;
    SplitListLines(text, &lines);
    benchmark::DoNotOptimize(lines.size());
  }
}
BENCHMARK(BM_ReadAndSplitFloor)->Unit(benchmark::kMillisecond);

void BM_FindAddress(benchmark::State& state) {
  Fixture& fixture = Shared();
  const AddressLookup lookup(fixture.dir);
  int i = 0;
  for (auto _ : state) {
    const FidoAddr address{1, static_cast<int16>(1000 + 10 * (1 + i % 8) + 1 + i % 5),
                           static_cast<int16>(1 + i % 150), 0};
    benchmark::DoNotOptimize(lookup.Describe(address));
    ++i;
  }
}
BENCHMARK(BM_FindAddress)->Unit(benchmark::kMicrosecond);

void BM_CompleteName(benchmark::State& state) {
  Fixture& fixture = Shared();
  const AddressLookup lookup(fixture.dir);
  const char* const prefixes[] = {"anna s", "Boris", "p", "julia smith_1"};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup.Complete(prefixes[i++ % 4], 8));
  }
}
BENCHMARK(BM_CompleteName)->Unit(benchmark::kMicrosecond);

void BM_SortedVectorFloor(benchmark::State& state) {
  std::vector<uint64_t> keys;
  for (int zone = 1; zone <= 1; ++zone)
    for (int net = 0; net < 400; ++net)
      for (int node = 0; node < 75; ++node)
        keys.push_back((static_cast<uint64_t>(zone) << 48) | (static_cast<uint64_t>(net) << 32) |
                       (static_cast<uint64_t>(node) << 16));
  int i = 0;
  for (auto _ : state) {
    const uint64_t key = (1ull << 48) | (static_cast<uint64_t>(i % 400) << 32) |
                         (static_cast<uint64_t>(i % 75) << 16);
    benchmark::DoNotOptimize(std::binary_search(keys.begin(), keys.end(), key));
    ++i;
  }
}
BENCHMARK(BM_SortedVectorFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
