#pragma once
// A fresh world for importer and exporter tests: a temporary root with the mail directory
// (installed as MailDir), inbound and outbound directories, small character set tables, and an
// alerter that records every alert instead of showing it. Runs of the loopers are waited for on
// a condition with a time-out.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Alerter.h"
#include "app/Message.h"
#include "import_packet_builder.h"
#include "storage/Directory.h"
#include "store/FidoAddr.h"
#include "tests/store/MailSandbox.h"

// Records the alerts it is asked to show and answers each with its first button.
class RecordingAlerter : public Alerter {
 public:
  struct Alert {
    std::string title, text, button;
    std::string thread;  // the name of the thread that asked
  };
  int32 Go(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, alert_kind kind) override;
  std::vector<Alert> Alerts() const;
  std::vector<std::string> Texts() const;

 private:
  mutable std::mutex lock_;
  std::vector<Alert> alerts_;
};

// Signalled once by a looper's completion hook; Wait gives up after a time-out.
class DoneSignal {
 public:
  void Signal();
  bool Wait(int seconds = 60);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
};

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one importer / exporter over the fixture's settings and waits until it is gone.
  // Returns what it printed to standard output.
  std::string RunImporter();
  std::string RunExporter();

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  std::string InboundPath(const std::string& name) const { return inbound_ + "/" + name; }
  std::string OutboundPath(const std::string& name) const { return outbound_ + "/" + name; }
  std::string AreaPath(const std::string& area) const { return mailPath_ + "/" + area; }

  // Names in a directory, sorted ("." and ".." left out).
  static std::vector<std::string> List(const std::string& dir);
  static std::string ReadFile(const std::string& path);
  static bool WriteFile(const std::string& path, const std::string& bytes);

  // Creates an area directory with these settings (empty texts and addresses are not written).
  void MakeArea(const std::string& name, const FidoAddr& you, const FidoAddr& exportTo,
                const std::string& charSet = "", const std::string& mailingList = "",
                const FidoAddr& gateway = FidoAddr());

  std::string root_;
  std::string mailPath_;
  std::string inbound_;
  std::string outbound_;
  std::string charSets_;
  BDirectory* mailDir_ = nullptr;
  std::unique_ptr<MailSandbox> sandbox_;
  BMessage settings_;
  RecordingAlerter alerter_;
};

// "Привет" in CP866, and the part of that set's table that it needs.
extern const char* const kPrivetCp866;
extern const char* const kCp866PartTable;

// A FidoAddr from its text form.
FidoAddr Addr(const char* text);

struct PackedMessage;
// Hands every message of the packet file at `path` to `each`; false when the file does not
// read as a whole packet (every message, then the terminator at its very end).
bool ForEachPacketMessage(const std::string& path,
                          const std::function<void(const PackedMessage&)>& each);
// The whole file, or "" when it cannot be read.
std::string ReadTextFile(const std::string& path);

// The importer's end-of-run alert for these counts.
std::string ImportSummary(int imported, int duplicates, int bad);
// A packet of `messages` from the boss 2:500/17 to its point 2:500/17.3.
std::string PacketToPoint(const std::vector<FixtureMessage>& messages);
// An echomail message of `area` from the node 2:500/1 to the boss 2:500/17.
FixtureMessage EchoFromNode(const std::string& area, const std::string& msgId,
                            const std::string& body);
