#pragma once
// What the list and catalog benchmarks share: a packet of echomail for one area, a fresh mail
// directory with that packet in its inbound, one importer run on the event loop, and the
// program's own main (an application and the test driver around the benchmarks).

#include <functional>
#include <memory>
#include <string>

#include "app/Alerter.h"
#include "app/Message.h"
#include "import_packet_builder.h"

class BDirectory;
class TestDriver;

// An alerter that answers every alert at once, so a benchmark never waits for a click.
class QuietAlerter : public Alerter {
 public:
  int32 Go(const char*, const char*, const char*, const char*, const char*, alert_kind) override {
    return 0;
  }
};

// `count` echomail messages of area RU.BENCH from 2:500/17.0 to the point 2:500/17.3, each with
// a MSGID of its own; `fill` sets what varies (the names, the subject, the text after the
// kludges; the text already starts with the AREA line and the MSGID).
std::string EchoPacket(int count, const std::function<void(int index, FixtureMessage*)>& fill);

// A mail directory made outside the timing: Areas/RU.BENCH, Inbound with one packet, Outbound;
// MailDir points at its Areas while it lives, and it is removed when it goes. Callers sync the
// disk before they time the import, so each run starts as quiet as the last one.
class ImportSandbox {
 public:
  explicit ImportSandbox(const std::string& packet);
  ~ImportSandbox();
  ImportSandbox(const ImportSandbox&) = delete;
  ImportSandbox& operator=(const ImportSandbox&) = delete;

  const std::string& Root() const { return root_; }
  // Runs one import on its own thread while the main thread runs the event loop, as the program
  // does; false when it did not end within five minutes.
  bool Import(TestDriver* driver);

 private:
  std::string root_;
  std::unique_ptr<BDirectory> areas_;
  BMessage settings_;
};

// The benchmarks' main: an application named `signature` with the test driver running it;
// `*driver` points at the driver while the benchmarks run.
int RunBenchmarksInApplication(int argc, char** argv, const char* signature, TestDriver** driver);
