/*
 * Writes a packet of generated messages as bytes, lays out a temporary mail directory with that
 * packet in its inbound, and runs an importer over it while the calling thread waits in the event
 * loop. The global MailDir ties a sandbox to the store, so two sandboxes must not live at once.
 * The last function puts the application and test driver around the benchmark run and lends the
 * caller a driver pointer meanwhile.
 */
#include "BenchImport.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "packets/CharSet.h"
#include "packets/Importer.h"
#include "storage/Directory.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "testing/TestDriver.h"

namespace fs = std::filesystem;

std::string EchoPacket(int count, const std::function<void(int index, FixtureMessage*)>& fill) {
  PacketBuilder builder;
  FidoAddr from;
  from = "2:500/17.0";
  FidoAddr to;
  to = "2:500/17.3";
  builder.Header(from, to, 2, "secret");
  for (int i = 0; i < count; ++i) {
    FixtureMessage message;
    message.from = from;
    message.to = to;
    char msgId[32];
    // The serial keeps the ids apart: message 5 gets "2:5020/1 00010005".
    std::snprintf(msgId, sizeof msgId, "2:5020/1 %08x", 0x10000 + i);
    message.text = "AREA:RU.BENCH\r\x01MSGID: " + std::string(msgId) + "\r";
    fill(i, &message);
    builder.Message(message);
  }
  builder.Terminator();
  return builder.Bytes();
}

ImportSandbox::ImportSandbox(const std::string& packet) {
  // A writable array, since mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/mobek-bench-import-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  root_ = pattern;
  for (const char* sub : {"/Areas/RU.BENCH", "/Inbound", "/Outbound"})
    fs::create_directories(root_ + sub);
  {
    std::ofstream out(root_ + "/Inbound/00000001.pkt", std::ios::binary);
    out << packet;
  }
  areas_ = std::make_unique<BDirectory>((root_ + "/Areas").c_str());
  MailDir = areas_.get();
  settings_.AddString(INBOUND, (root_ + "/Inbound").c_str());
  settings_.AddString(OUTBOUND, (root_ + "/Outbound").c_str());
  settings_.AddString(ORIGIN, "Benchmark point");
}

ImportSandbox::~ImportSandbox() {
  // Cleared before the directory object goes, so the global does not point at a freed one.
  MailDir = nullptr;
  areas_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

bool ImportSandbox::Import(TestDriver* driver) {
  std::atomic<bool> done{false};
  new Importer(settings_, [&done] {
    done.store(true);
    be_app->PostMessage('WAKE');  // so that the waiting event loop looks again
  });
  return driver->WaitFor([&] { return done.load(); }, 300000);
}

int RunBenchmarksInApplication(int argc, char** argv, const char* signature, TestDriver** driver) {
  CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSETS_DIR);
  TestDriver::Prepare();
  BApplication app(signature);
  TestDriver testDriver(&app);
  *driver = &testDriver;
  if (!testDriver.Start()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  *driver = nullptr;
  return 0;
}
