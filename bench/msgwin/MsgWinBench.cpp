// How fast the message window shows a long message, measured side by side in one run:
//   ReadToPainted  'ARMS' for a 120,000-character message (Cyrillic text, quotes, kludges)
//                  until the window has loaded it, reformatted it and painted it
//   Reformat       Reformat of a 1 MiB body for display, per byte
//   ReformatQuote  the same with a quote prefix, as a reply quotes
//   CopyFloor      strlen and memcpy of the same body: the least a pass over it costs
// Runs under Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/Message.h"
#include "msgwin/MsgWin.h"
#include "msgwin/Reformat.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "testing/TestDriver.h"

namespace {

// A body like a long Russian echomail message: paragraphs wrapped by the sender's editor,
// quotes, short lines and the kludges and control lines of echomail.
std::string MakeBody(size_t characters) {
  const std::string paragraph =
      "Уважаемые коллеги, на прошлой неделе мы обсуждали настройку модемов для поинтов и\n"
      "выяснили, что большинство проблем возникает из-за неверной строки инициализации.\n"
      " ИП> А что делать, если модем не отвечает на команды?\n"
      " ИП> Я пробовал всё, что написано в документации.\n"
      "Проверьте скорость порта и кабель.\n\n";
  std::string body =
      "\n\x01MSGID: 2:5020/1.4 1a2b3c4d\n\x01"
      "CHRS: CP866 2\n";
  size_t count = 0;
  while (count < characters) {
    body += paragraph;
    for (unsigned char c : paragraph)
      if ((c & 0xC0) != 0x80) ++count;
  }
  body +=
      "--- Mobek 1.2.0\n * Origin: Станция (2:5020/1.4)\nSEEN-BY: 5020/1 17\n\x01PATH: 5020/1\n";
  return body;
}

class World {
 public:
  World() {
    char pattern[] = "/tmp/mobek-msgwin-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/Areas/RU.ECHO");
    mailDir_ = std::make_unique<BDirectory>((root_ + "/Areas").c_str());
    MailDir = mailDir_.get();
    FidoArea area;
    std::snprintf(area.name, sizeof area.name, "RU.ECHO");
    area.Save();
    FidoMessage msg;
    std::snprintf(msg.area, sizeof msg.area, "RU.ECHO");
    std::snprintf(msg.msgId, sizeof msg.msgId, "long");
    std::snprintf(msg.from, sizeof msg.from, "Иван Петров");
    const std::string body = MakeBody(120000);
    msg.SetBody(body.data(), body.size());
    msg.Save();
    BEntry((root_ + "/Areas/RU.ECHO/long").c_str()).GetRef(&ref_);
    TestDriver::Prepare();
    app_ = std::make_unique<BApplication>("application/x-vnd.mobek-msgwin-bench");
    driver_ = std::make_unique<TestDriver>(app_.get());
    driver_->Start();
    window_ = new MsgWin(nullptr, nullptr);
    driver_->RunUntilIdle();
  }
  ~World() {
    driver_.reset();
    app_.reset();
    MailDir = nullptr;
    mailDir_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void ReadAndPaint() {
    BMessage read('ARMS');
    read.AddRef("refs", &ref_);
    window_->PostMessage(&read);
    driver_->RunUntilIdle(60000);
    window_->Lock();
    window_->UpdateIfNeeded();
    window_->Unlock();
  }
  bool Shown() {
    window_->Lock();
    const bool shown = window_->Message().IsValid();
    window_->Unlock();
    return shown;
  }

 private:
  std::string root_;
  std::unique_ptr<BDirectory> mailDir_;
  std::unique_ptr<BApplication> app_;
  std::unique_ptr<TestDriver> driver_;
  MsgWin* window_ = nullptr;
  entry_ref ref_;
};

World& TheWorld() {
  static World world;
  return world;
}

void ReadToPainted(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) world.ReadAndPaint();
  if (!world.Shown()) state.SkipWithError("the message did not show");
}
BENCHMARK(ReadToPainted)->Unit(benchmark::kMillisecond)->MinTime(2);

const std::string& MiBBody() {
  static const std::string body = [] {
    std::string text = MakeBody(1 << 20);
    text.resize(1 << 20);
    // End on a whole character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
      text.pop_back();
    if (!text.empty()) text.pop_back();
    return text;
  }();
  return body;
}

void RunReformat(benchmark::State& state, const char* prefix) {
  const std::string& body = MiBBody();
  for (auto _ : state) {
    char* text = Reformat(body.c_str(), DisplaySwitches(), prefix);
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(body.size()));
}

void ReformatShow(benchmark::State& state) {
  RunReformat(state, nullptr);
}
BENCHMARK(ReformatShow)->Name("Reformat")->Unit(benchmark::kMillisecond);

void ReformatQuote(benchmark::State& state) {
  RunReformat(state, " ИП> ");
}
BENCHMARK(ReformatQuote)->Unit(benchmark::kMillisecond);

void CopyFloor(benchmark::State& state) {
  const std::string& body = MiBBody();
  for (auto _ : state) {
    const size_t length = std::strlen(body.c_str());
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, body.c_str(), length + 1);
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(body.size()));
}
BENCHMARK(CopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
