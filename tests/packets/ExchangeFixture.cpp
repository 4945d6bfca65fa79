#include "ExchangeFixture.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "packets/CharSet.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "packets/PacketReader.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/FidoArea.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

int32 RecordingAlerter::Go(const char* title, const char* text, const char* button0, const char*,
                           const char*, alert_kind) {
  char thread[32] = {};
  pthread_getname_np(pthread_self(), thread, sizeof thread);
  std::lock_guard<std::mutex> hold(lock_);
  alerts_.push_back({title ? title : "", text ? text : "", button0 ? button0 : "", thread});
  return 0;
}

std::vector<RecordingAlerter::Alert> RecordingAlerter::Alerts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return alerts_;
}

std::vector<std::string> RecordingAlerter::Texts() const {
  std::vector<std::string> texts;
  for (const Alert& alert : Alerts()) texts.push_back(alert.text);
  return texts;
}

void DoneSignal::Signal() {
  std::lock_guard<std::mutex> hold(lock_);
  done_ = true;
  changed_.notify_all();
}

bool DoneSignal::Wait(int seconds) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; });
}

bool ForEachPacketMessage(const std::string& path,
                          const std::function<void(const PackedMessage&)>& each) {
  const std::string bytes = ReadTextFile(path);
  PacketReader reader;
  if (reader.SetTo(bytes.data(), bytes.size()) != B_OK) return false;
  PackedMessage message;
  status_t status;
  while ((status = reader.NextMessage(&message)) == B_OK) each(message);
  return status == B_ENTRY_NOT_FOUND && reader.Position() + 2 == bytes.size();
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kPrivetCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const char* const kCp866PartTable =
    "=8F U+041F\n=A2 U+0432\n=A5 U+0435\n=A8 U+0438\n=E0 U+0440\n=E2 U+0442\n";

FidoAddr Addr(const char* text) {
  FidoAddr address;
  address = text;
  return address;
}

std::string ImportSummary(int imported, int duplicates, int bad) {
  return "Imported " + std::to_string(imported) + " messages.\nDeleted " +
         std::to_string(duplicates) + " duplicate messages.\n" + std::to_string(bad) +
         " Bad files detected and renamed.";
}

std::string PacketToPoint(const std::vector<FixtureMessage>& messages) {
  PacketBuilder builder;
  builder.Header(Addr("2:500/17.0"), Addr("2:500/17.3"));
  for (const FixtureMessage& message : messages) builder.Message(message);
  return builder.Terminator().Bytes();
}

FixtureMessage EchoFromNode(const std::string& area, const std::string& msgId,
                            const std::string& body) {
  FixtureMessage message;
  message.from = Addr("2:500/1.0");
  message.to = Addr("2:500/17.0");
  message.text = EchoText(area, msgId, body);
  return message;
}

namespace {

// A table line for every code: LATIN-1 maps each code to the same Unicode value.
std::string Latin1Table() {
  std::string table;
  char line[32];
  for (int code = 0x80; code <= 0xFF; ++code) {
    std::snprintf(line, sizeof line, "=%X U+%04X\n", code, code);
    table += line;
  }
  return table;
}

// A part of the PC code page: enough German letters for the tests.
const char* const kIbmPcTable =
    "=80 U+00C7\n=81 U+00FC\n=84 U+00E4\n=8E U+00C4\n=94 U+00F6\n=99 U+00D6\n=9A U+00DC\n"
    "=E1 U+00DF\n";

}  // namespace

void ExchangeTest::SetUp() {
  sandbox_ = std::make_unique<MailSandbox>("mobek-exchange");
  ASSERT_TRUE(sandbox_->Ready());
  root_ = sandbox_->Root();
  mailPath_ = sandbox_->Areas();
  mailDir_ = sandbox_->Dir();
  inbound_ = root_ + "/Inbound";
  outbound_ = root_ + "/Outbound";
  charSets_ = root_ + "/CharSets";
  for (const std::string& dir : {inbound_, outbound_, charSets_}) {
    ASSERT_TRUE(fs::create_directory(dir));
  }
  ASSERT_TRUE(WriteFile(charSets_ + "/LATIN-1", Latin1Table()));
  ASSERT_TRUE(WriteFile(charSets_ + "/IBMPC", kIbmPcTable));
  CharSet::SetCharSetDirectoryForTesting(charSets_.c_str());

  // The setup tool creates this index; without it the export query finds nothing.
  BVolume volume(mailDir_);
  ASSERT_EQ(fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0), B_OK);

  settings_.AddString(INBOUND, inbound_.c_str());
  settings_.AddString(OUTBOUND, outbound_.c_str());
  settings_.AddString(ORIGIN, "Point of test");
  SetAlerter(&alerter_);
}

void ExchangeTest::TearDown() {
  SetAlerter(nullptr);
  CharSet::SetCharSetDirectoryForTesting(nullptr);
  sandbox_.reset();
}

std::string ExchangeTest::RunImporter() {
  DoneSignal done;
  testing::internal::CaptureStdout();
  new Importer(settings_, [&done] { done.Signal(); });
  const bool finished = done.Wait();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(finished) << "the importer did not finish";
  return output;
}

std::string ExchangeTest::RunExporter() {
  DoneSignal done;
  testing::internal::CaptureStdout();
  new Exporter(settings_, [&done] { done.Signal(); });
  const bool finished = done.Wait();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(finished) << "the exporter did not finish";
  return output;
}

std::vector<std::string> ExchangeTest::List(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExchangeTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

bool ExchangeTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

void ExchangeTest::MakeArea(const std::string& name, const FidoAddr& you, const FidoAddr& exportTo,
                            const std::string& charSet, const std::string& mailingList,
                            const FidoAddr& gateway) {
  ASSERT_TRUE(fs::create_directory(AreaPath(name)));
  FidoArea area;
  area.Clear();
  std::snprintf(area.name, sizeof area.name, "%s", name.c_str());
  area.yourAddr = you;
  area.exportAddr = exportTo;
  area.gatewayAddr = gateway;
  std::snprintf(area.charSet, sizeof area.charSet, "%s", charSet.c_str());
  std::snprintf(area.mailingList, sizeof area.mailingList, "%s", mailingList.c_str());
  ASSERT_EQ(area.Save(), B_OK);
}
