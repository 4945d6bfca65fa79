#include "BenchKit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "crashmail_sandbox.h"
#include "import_packet_builder.h"
#include "packets/BackgroundSync.h"
#include "storage/Index.h"
#include "storage/UnnamedLink.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

double CpuMicros(int who) {
  struct rusage usage;
  getrusage(who, &usage);
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void Done::Signal() {
  std::lock_guard<std::mutex> hold(lock_);
  done_ = true;
  changed_.notify_all();
}

bool Done::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::minutes(5), [this] { return done_; });
}

FidoAddr BenchAddr(const char* text) {
  FidoAddr address;
  address = text;
  return address;
}

std::string EchoPacket(int count, int firstSerial, const char* chrs) {
  PacketBuilder builder;
  builder.Header(BenchAddr(CrashmailSandbox::kPointAddr), BenchAddr(CrashmailSandbox::kBossAddr), 2,
                 "secret");
  const std::string body =
      "This is a line of an ordinary echomail message, as long as most lines are.\r"
      "A second line follows it, and then a third one with a few more words in it.\r"
      "\r"
      "Regards, and see you in the next message of this generated packet.\r"
      "Gr\xFC\xDF"
      "e aus K\xF6ln, \xE0 bient\xF4t.\r";
  for (int i = 0; i < count; ++i) {
    FixtureMessage message;
    message.from = BenchAddr("2:500/17.3");
    message.to = BenchAddr("2:500/17.0");
    message.fromName = "Point User";
    message.toName = "All";
    message.subject = "Generated message " + std::to_string(i);
    char msgId[32];
    std::snprintf(msgId, sizeof msgId, "2:500/17.3 %08x", firstSerial + i);
    message.text = "AREA:BENCH\r\x01MSGID: " + std::string(msgId) + "\r" +
                   (chrs != nullptr ? "\x01"
                                      "CHRS: " +
                                          std::string(chrs) + "\r"
                                    : "") +
                   body + "--- Generator\r * Origin: A generated point (2:500/17.3)\r";
    builder.Message(message);
  }
  builder.Terminator();
  return builder.Bytes();
}

void SettleDisk() {
  sync();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Store::Store(const char* prefix) : root(MakeTempDir(prefix)) {
  fs::create_directory(root + "/Areas");
  fs::create_directory(root + "/Inbound");
  fs::create_directory(root + "/Outbound");
  dir = new BDirectory((root + "/Areas").c_str());
  MailDir = dir;
  BVolume volume(dir);
  fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0);
  settings.AddString(INBOUND, (root + "/Inbound").c_str());
  settings.AddString(OUTBOUND, (root + "/Outbound").c_str());
  settings.AddString(ORIGIN, "Benchmark point");
}

Store::~Store() {
  MailDir = nullptr;
  delete dir;
  RemoveTree(root);
}

bool SaveFloorFiles(int dirFd, int first, int count, int threads, bool startWriteBack, bool syncs) {
  const std::string body(420, 'x');
  const std::string type = FIDO_MSG_TYPE;
  std::atomic<int> next{first};
  std::atomic<int> failures{0};
  auto background = syncs ? std::make_unique<BackgroundSync>() : nullptr;
  auto save = [&] {
    for (int i = next++; i < first + count; i = next++) {
      char name[32];
      std::snprintf(name, sizeof name, "2:500\\17.3 %08x", i);
      // Every record differs, as the messages' do: equal attribute blocks would be shared.
      std::string record(190, 'r');
      std::memcpy(record.data(), name, std::strlen(name));
      const int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
      bool ok = fd >= 0 && write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
      ok = ok && fsetxattr(fd, "user.mime_type", type.data(), type.size(), 0) == 0;
      ok = ok && fsetxattr(fd, "user.mobek.attrs", record.data(), record.size(), 0) == 0;
      const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
      ok = ok && futimens(fd, times) == 0;
      if (ok && startWriteBack) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ok = ok && storage_detail::LinkUnnamedFile(fd, dirFd, name) == 0;
      if (fd >= 0) close(fd);
      if (!ok) ++failures;
      if (background != nullptr) background->NoteSaved();
    }
  };
  std::vector<std::thread> savers;
  for (int t = 0; t < threads; ++t) savers.emplace_back(save);
  for (std::thread& saver : savers) saver.join();
  background.reset();
  return failures.load() == 0;
}
