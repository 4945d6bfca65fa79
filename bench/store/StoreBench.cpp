// The cost of storing and reading one message file, against the system calls that the same work
// needs at the least, measured side by side in one run:
//   RawSaveFloor    open, write the text, one setxattr of all header bytes, futimens, close
//   RawAtomicSaveFloor  the same on an unnamed file, linked into place at the end
//   RawAtomicTypedSaveFloor  and the file type in a second extended attribute
//   Save            FidoMessage::Save of the same message (a new file each time)
//   SaveIndexed     the same in a mail directory with the index that the setup tool makes
//   RawHeaderFloor  open, one getxattr, fstat, close
//   RawTypedHeaderFloor  and the file type read from its own extended attribute first
//   LoadHeader      FidoMessage::LoadHeader
//   RawLoadFloor    open, fstat, read the text, one getxattr, close
//   RawTypedLoadFloor  and the file type read from its own extended attribute first
//   Load            FidoMessage::Load
// Every benchmark starts on a settled disk: what earlier ones left to write back (their files
// and removed directories) is written before the timing starts, so no benchmark pays for
// another's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"

namespace {

const char kBody[] =
    "Hello All,\n\nthis is a message of a typical size: a few lines of text, a quote or two\n"
    "and a signature. Most echomail is well below two kilobytes.\n\n"
    " AP> Quoted line from the message answered, wrapped by the sender's editor\n"
    " AP> at seventy-odd columns as usual.\n\n"
    "Regards, Anna\n\n--- Mobek 1.0.0\n * Origin: Anna's point (2:345/678.9)\n";

// A mail directory of its own for each benchmark, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    char pattern[] = "/tmp/mobek-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directory(root_ + "/AREA");
    dir_ = new BDirectory(root_.c_str());
    MailDir = dir_;
    ::sync();
  }
  ~BenchDir() {
    MailDir = nullptr;
    delete dir_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Area() const { return root_ + "/AREA"; }

 private:
  std::string root_;
  BDirectory* dir_ = nullptr;
};

void FillMessage(FidoMessage* msg) {
  msg->Clear();
  std::strcpy(msg->area, "AREA");
  std::strcpy(msg->from, "Anna Point");
  msg->fromAddr = "2:345/678.9";
  std::strcpy(msg->to, "All");
  msg->toAddr = "2:345/0";
  std::strcpy(msg->subject, "A subject of ordinary length");
  std::strcpy(msg->reply, "2:345\\1 0000ABCD");
  msg->SetBody(kBody, sizeof kBody - 1);
  msg->written = 1200000000;
  msg->flags = MSGF_NEW;
}

// The header bytes of one message as one record: name, type, length and value per attribute.
std::string HeaderBytes() {
  std::string bytes;
  auto add = [&bytes](const char* name, uint32 type, const void* value, uint32 length) {
    bytes.append(name, std::strlen(name) + 1);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(static_cast<const char*>(value), length);
  };
  const uint8 addr[8] = {2, 0, 0x59, 1, 0xA6, 2, 9, 0};
  const uint8 flags[2] = {2, 0};
  add("BEOS:TYPE", B_MIME_TYPE, "text/Fido-msg", 14);
  add(FROM, B_STRING_TYPE, "Anna Point", 11);
  add(FROMFIDO, B_RAW_TYPE, addr, 8);
  add(TO, B_STRING_TYPE, "All", 4);
  add(TOFIDO, B_RAW_TYPE, addr, 8);
  add(SUBJECT, B_STRING_TYPE, "A subject of ordinary length", 29);
  add(REPLY, B_STRING_TYPE, "2:345\\1 0000ABCD", 17);
  add(FLAGS, B_INT16_TYPE, flags, 2);
  return bytes;
}

void RawSaveFloor(benchmark::State& state) {
  BenchDir dir;
  const std::string area = dir.Area();
  const std::string header = HeaderBytes();
  const struct timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
  uint32 serial = 0;
  char path[512];
  for (auto _ : state) {
    std::snprintf(path, sizeof path, "%s/2:345\\678.9 %08X", area.c_str(), serial++);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, kBody, sizeof kBody - 1) < 0) std::abort();
    if (::fsetxattr(fd, "user.bench", header.data(), header.size(), 0) != 0) std::abort();
    ::futimens(fd, times);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

// What publishing a complete file costs by itself: the same work on an unnamed file that is
// linked into place at the end (the way Save keeps half-written messages out of sight). With
// `typed`, the file type also goes into an extended attribute of its own, as the storage layer
// keeps it for desktop tools: the share of Save's cost that the second attribute takes.
void AtomicSaveFloor(benchmark::State& state, bool typed) {
  BenchDir dir;
  const std::string area = dir.Area();
  const int areaFd = ::open(area.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (areaFd < 0) std::abort();
  const std::string header = HeaderBytes();
  const struct timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
  uint32 serial = 0;
  char name[64], source[64];
  for (auto _ : state) {
    std::snprintf(name, sizeof name, "2:345\\678.9 %08X", serial++);
    const int fd = ::openat(areaFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, kBody, sizeof kBody - 1) < 0) std::abort();
    if (::fsetxattr(fd, "user.bench", header.data(), header.size(), 0) != 0) std::abort();
    if (typed && ::fsetxattr(fd, "user.mime_type", "text/Fido-msg", 13, 0) != 0) std::abort();
    ::futimens(fd, times);
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, source, areaFd, name, AT_SYMLINK_FOLLOW) != 0) std::abort();
    ::close(fd);
  }
  ::close(areaFd);
  state.SetItemsProcessed(state.iterations());
}

void RawAtomicSaveFloor(benchmark::State& state) {
  AtomicSaveFloor(state, false);
}

void RawAtomicTypedSaveFloor(benchmark::State& state) {
  AtomicSaveFloor(state, true);
}

void Save(benchmark::State& state) {
  BenchDir dir;
  FidoMessage msg;
  FillMessage(&msg);
  FreeMsgID = 0;
  for (auto _ : state) {
    msg.msgId[0] = '\0';
    if (msg.Save() != B_OK) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

// As set up for a user: the mail directory has an index of the export mark.
void SaveIndexed(benchmark::State& state) {
  BenchDir dir;
  BVolume volume(MailDir);
  if (fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0) != B_OK) std::abort();
  ::sync();
  FidoMessage msg;
  FillMessage(&msg);
  FreeMsgID = 0;
  for (auto _ : state) {
    msg.msgId[0] = '\0';
    if (msg.Save() != B_OK) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr int kStoredMessages = 2000;

// Fills the area with messages and returns their references and paths.
void StoreMessages(std::vector<entry_ref>* refs, std::vector<std::string>* paths) {
  FidoMessage msg;
  FillMessage(&msg);
  FreeMsgID = 0;
  for (int i = 0; i < kStoredMessages; ++i) {
    msg.msgId[0] = '\0';
    if (msg.Save() != B_OK) std::abort();
    BEntry* entry = msg.GetEntry();
    entry_ref ref;
    entry->GetRef(&ref);
    paths->push_back(ref.Path());
    refs->push_back(ref);
    delete entry;
  }
  ::sync();
}

// The raw floors read files written by the raw floor of saving, so they see a single attribute
// (and, with `typed`, the file type in a second one).
void StoreRawFiles(const std::string& area, std::vector<std::string>* paths, bool typed = false) {
  const std::string header = HeaderBytes();
  char path[512];
  for (int i = 0; i < kStoredMessages; ++i) {
    std::snprintf(path, sizeof path, "%s/2:345\\678.9 %08X", area.c_str(), i);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, kBody, sizeof kBody - 1) < 0) std::abort();
    if (::fsetxattr(fd, "user.bench", header.data(), header.size(), 0) != 0) std::abort();
    if (typed && ::fsetxattr(fd, "user.mime_type", "text/Fido-msg", 13, 0) != 0) std::abort();
    ::close(fd);
    paths->push_back(path);
  }
  ::sync();
}

void RawHeaderFloor(benchmark::State& state) {
  BenchDir dir;
  std::vector<std::string> paths;
  StoreRawFiles(dir.Area(), &paths);
  char value[4096];
  size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.bench", value, sizeof value));
    struct stat st;
    ::fstat(fd, &st);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

// The header floor plus the look at the file type that tells a message file from others.
void RawTypedHeaderFloor(benchmark::State& state) {
  BenchDir dir;
  std::vector<std::string> paths;
  StoreRawFiles(dir.Area(), &paths, true);
  char type[32];
  char value[4096];
  size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    if (::fgetxattr(fd, "user.mime_type", type, sizeof type) != 13) std::abort();
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.bench", value, sizeof value));
    struct stat st;
    ::fstat(fd, &st);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

void LoadHeader(benchmark::State& state) {
  BenchDir dir;
  std::vector<entry_ref> refs;
  std::vector<std::string> paths;
  StoreMessages(&refs, &paths);
  FidoMessage msg;
  size_t i = 0;
  for (auto _ : state) {
    msg.Clear();
    if (msg.LoadHeader(refs[i++ % refs.size()]) != B_OK) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

void RawLoadFloor(benchmark::State& state) {
  BenchDir dir;
  std::vector<std::string> paths;
  StoreRawFiles(dir.Area(), &paths);
  char value[4096];
  size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    struct stat st;
    ::fstat(fd, &st);
    std::vector<char> text(static_cast<size_t>(st.st_size) + 2);
    benchmark::DoNotOptimize(::read(fd, text.data(), static_cast<size_t>(st.st_size)));
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.bench", value, sizeof value));
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

void RawTypedLoadFloor(benchmark::State& state) {
  BenchDir dir;
  std::vector<std::string> paths;
  StoreRawFiles(dir.Area(), &paths, true);
  char type[32];
  char value[4096];
  size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    if (::fgetxattr(fd, "user.mime_type", type, sizeof type) != 13) std::abort();
    struct stat st;
    ::fstat(fd, &st);
    std::vector<char> text(static_cast<size_t>(st.st_size) + 2);
    benchmark::DoNotOptimize(::read(fd, text.data(), static_cast<size_t>(st.st_size)));
    benchmark::DoNotOptimize(::fgetxattr(fd, "user.bench", value, sizeof value));
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

void Load(benchmark::State& state) {
  BenchDir dir;
  std::vector<entry_ref> refs;
  std::vector<std::string> paths;
  StoreMessages(&refs, &paths);
  FidoMessage msg;
  size_t i = 0;
  for (auto _ : state) {
    if (msg.Load(refs[i++ % refs.size()]) != B_OK) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RawSaveFloor);
BENCHMARK(RawAtomicSaveFloor);
BENCHMARK(RawAtomicTypedSaveFloor);
BENCHMARK(Save);
BENCHMARK(SaveIndexed);
BENCHMARK(RawHeaderFloor);
BENCHMARK(RawTypedHeaderFloor);
BENCHMARK(LoadHeader);
BENCHMARK(RawLoadFloor);
BENCHMARK(RawTypedLoadFloor);
BENCHMARK(Load);

}  // namespace

BENCHMARK_MAIN();
