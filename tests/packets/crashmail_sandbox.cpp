#include "crashmail_sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ChildProcess.h"

namespace fs = std::filesystem;

int RunProgram(const std::vector<std::string>& argv, const std::string& workingDir,
               const std::string& outputFile) {
  ChildRun run;
  run.argv = argv;
  run.workingDir = workingDir;
  run.captureOutput = true;
  // A program that hangs fails its test instead of holding it until the suite's time-out.
  run.timeLimit = 120 * 1000000LL;
  ChildResult result;
  const status_t status = RunChildProcess(run, &result);
  std::ofstream(outputFile, std::ios::binary | std::ios::app) << result.output;
  return status == B_OK ? result.exitStatus : -1;
}

static bool OnSearchPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool CrashmailInstalled() {
  return OnSearchPath("crashmail") && OnSearchPath("crashwrite");
}

std::string MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return "";
  return name.data();
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove_all(path, ignored);
}

CrashmailSandbox::CrashmailSandbox() : root_(MakeTempDir("mobek-crashmail")) {}

CrashmailSandbox::~CrashmailSandbox() {
  RemoveTree(root_);
}

bool CrashmailSandbox::Configure(const std::vector<std::string>& echoAreas,
                                 const std::string& password, const NodeAreaFix* areafix) {
  if (root_.empty()) return false;
  for (const char* dir : {"in", "out", "tmp", "pkt", "write", "msg", "msg/NETMAIL", "msg/BAD"}) {
    fs::create_directories(root_ + "/" + dir);
  }
  std::ofstream prefs(root_ + "/crashmail.prefs", std::ios::trunc);
  prefs << "SYSOP \"Boss Node\"\n"
        << "LOGFILE \"" << root_ << "/crashmail.log\"\n"
        << "LOGLEVEL 3\n"
        << "DUPEFILE \"" << root_ << "/dupes\" 20000\n"
        << "DUPEMODE BAD\n"
        << "DEFAULTZONE 2\n"
        << "INBOUND \"" << root_ << "/in\"\n"
        << "OUTBOUND \"" << root_ << "/out\"\n"
        << "TEMPDIR \"" << root_ << "/tmp\"\n"
        << "CREATEPKTDIR \"" << root_ << "/tmp\"\n"
        << "PACKETDIR \"" << root_ << "/pkt\"\n"
        << "STATSFILE \"" << root_
        << "/crashmail.stats\"\n"
        // Without a robot every netmail is imported here; with one, its answers are routed.
        << (areafix == nullptr ? "NOROUTE\n" : "") << "AKA " << kBossAddr << "\n"
        << "DOMAIN \"FidoNet\"\n"
        << "NODE " << kPointAddr << " \"\" \"" << password << "\" AUTOADD\n";
  if (areafix != nullptr) {
    prefs << "AREAFIXINFO \"" << areafix->password << "\" \"A\" \"\" \"\"\n"
          << "AREAFIXNAME \"AreaFix\"\n";
    if (!areafix->feed.empty()) prefs << "NODE " << areafix->feed << " \"\" \"\"\n";
    // The robot's answers go to the point straight, in its Binkley-style outbound.
    prefs << "ROUTE \"" << kPointAddr << "\" \"" << kPointAddr << "\" " << kBossAddr << "\n";
  }
  prefs << "NETMAIL \"NETMAIL\" " << kBossAddr << " MSG \"" << root_ << "/msg/NETMAIL\"\n"
        << "AREA \"BAD\" " << kBossAddr << " MSG \"" << root_ << "/msg/BAD\"\n";
  auto area = [&](const std::string& name, bool linked) {
    fs::create_directories(AreaDir(name));
    prefs << "AREA \"" << name << "\" " << kBossAddr << " MSG \"" << AreaDir(name) << "\"\n";
    std::string links = linked ? kPointAddr : "";
    if (areafix != nullptr && !areafix->feed.empty())
      links += (links.empty() ? "" : " ") + areafix->feed;
    if (!links.empty()) prefs << "EXPORT " << links << "\n";
    if (areafix != nullptr) prefs << "GROUP A\nDESCRIPTION \"Echo " << name << "\"\n";
  };
  for (const std::string& name : echoAreas) area(name, true);
  if (areafix != nullptr) {
    for (const std::string& name : areafix->offered) area(name, false);
  }
  return static_cast<bool>(prefs.flush());
}

int CrashmailSandbox::Crashwrite(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"crashwrite", "DIR", WriteDir()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, root_, root_ + "/programs.out");
}

std::vector<std::string> CrashmailSandbox::WrittenPackets() const {
  std::vector<std::string> packets;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(WriteDir(), ignored)) {
    if (entry.path().extension() == ".pkt") packets.push_back(entry.path().string());
  }
  std::sort(packets.begin(), packets.end());
  return packets;
}

int CrashmailSandbox::Toss() {
  return RunProgram({"crashmail", "SETTINGS", root_ + "/crashmail.prefs", "TOSS"}, root_,
                    root_ + "/programs.out");
}

int CrashmailSandbox::TossWritten() {
  return RunProgram(
      {"crashmail", "SETTINGS", root_ + "/crashmail.prefs", "TOSSDIR", WriteDir(), "NOSECURITY"},
      root_, root_ + "/programs.out");
}

std::vector<std::string> CrashmailSandbox::TakePacketsForPoint() {
  // crashmail keeps the packets in PACKETDIR and lists them in the point's flow file.
  std::vector<std::string> packets;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root_ + "/pkt", ignored)) {
    if (entry.path().extension() == ".pkt") packets.push_back(entry.path().string());
  }
  std::sort(packets.begin(), packets.end());
  fs::remove_all(root_ + "/out", ignored);
  fs::create_directories(root_ + "/out", ignored);
  fs::create_directories(root_ + "/taken", ignored);
  static int taken = 0;
  for (std::string& packet : packets) {
    const std::string moved = root_ + "/taken/" + std::to_string(++taken) + ".pkt";
    fs::rename(packet, moved, ignored);
    packet = moved;
  }
  return packets;
}

std::string CrashmailSandbox::Log() const {
  std::string log;
  for (const char* name : {"/crashmail.log", "/programs.out"}) {
    std::ifstream in(root_ + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    log += text.str();
  }
  return log;
}

static int Word(const std::string& bytes, size_t offset) {
  return static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

static std::string Field(const std::string& bytes, size_t offset, size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

bool ReadMsgFile(const std::string& path, MsgFile* message) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  const std::string bytes = data.str();
  // The FTS-0001 stored message header: from 36, to 36, subject 72, date 20, then words.
  constexpr size_t kHeader = 190;
  if (bytes.size() < kHeader) return false;
  message->fileName = fs::path(path).filename().string();
  message->fromName = Field(bytes, 0, 36);
  message->toName = Field(bytes, 36, 36);
  message->subject = Field(bytes, 72, 72);
  message->date = Field(bytes, 144, 20);
  message->destNode = Word(bytes, 166);
  message->origNode = Word(bytes, 168);
  message->origNet = Word(bytes, 172);
  message->destNet = Word(bytes, 174);
  message->attributes = Word(bytes, 186);
  message->text = bytes.substr(kHeader);
  message->text = message->text.substr(0, message->text.find('\0'));
  return true;
}

std::vector<MsgFile> CrashmailSandbox::ReadArea(const std::string& area) const {
  std::vector<std::pair<long, std::string>> numbered;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(AreaDir(area), ignored)) {
    if (entry.path().extension() != ".msg") continue;
    numbered.emplace_back(std::strtol(entry.path().stem().c_str(), nullptr, 10),
                          entry.path().string());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<MsgFile> messages;
  for (const auto& [number, path] : numbered) {
    MsgFile message;
    if (ReadMsgFile(path, &message)) messages.push_back(std::move(message));
  }
  return messages;
}
