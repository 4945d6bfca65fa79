// Storing one message-sized file with nine attributes and a modification time, and reading its
// header back: the storage kit against the system-call floors of the same work, one extended
// attribute per attribute and one packed record per file, side by side in one run.
//
//   build/<dir>/bench/storage/storage_bench   (a build without sanitizers gives real figures)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/AttrRecord.h"
#include "storage/Directory.h"
#include "storage/File.h"
#include "storage/Index.h"
#include "storage/Node.h"
#include "storage/Query.h"
#include "storage/Volume.h"

namespace {

struct Attr {
  const char* name;
  type_code type;
  std::string value;
};

const std::vector<Attr>& MessageAttrs() {
  static const std::vector<Attr> attrs = {
      {"BEOS:TYPE", 'MIME', std::string("text/Fido-msg\0", 14)},
      {"Fido:From", 'CSTR', std::string("Joe Bloggs of Somewhere\0", 24)},
      {"Fido:FromF", 'RAWT', std::string("\x02\x00\x59\x01\x02\x00\x09\x00", 8)},
      {"Fido:To", 'CSTR', std::string("All\0", 4)},
      {"Fido:ToF", 'RAWT', std::string(8, '\0')},
      {"Fido:Subject", 'CSTR', std::string("Re: a subject line of an ordinary length\0", 42)},
      {"Fido:Reply", 'CSTR', std::string("2:345/678 1a2b3c4d\0", 19)},
      {"Fido:Flags", 'SHRT', std::string("\x02\x00", 2)},
      {"Fido:Export", 'CSTR', std::string("A\0", 2)},
  };
  return attrs;
}

const std::string& Body() {
  static const std::string body(2048, 'x');
  return body;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

// A scratch directory that is emptied now and then outside the timed part.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/mobek-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Scratch() { nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
  std::string Next() {
    names_.push_back(path_ + "/" + std::to_string(serial_++));
    return names_.back();
  }
  std::string NextLeaf() {
    const std::string leaf = std::to_string(serial_++);
    names_.push_back(path_ + "/" + leaf);
    return leaf;
  }
  void TidyIfFull(benchmark::State& state) {
    if (names_.size() < 2000) return;
    state.PauseTiming();
    for (const std::string& name : names_) unlink(name.c_str());
    names_.clear();
    state.ResumeTiming();
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> names_;
  long serial_ = 0;
};

const struct timespec kTimes[2] = {{0, UTIME_OMIT}, {946684800, 0}};

void BM_Store_Kit_Unnamed(benchmark::State& state) {
  Scratch scratch;
  BDirectory dir(scratch.Path().c_str());
  for (auto _ : state) {
    BFile file;
    dir.CreateUnnamedFile(&file);
    file.Write(Body().data(), Body().size());
    file.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      file.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size());
    file.EndAttrBatch();
    file.SetModificationTime(946684800);
    if (file.Publish(&dir, scratch.NextLeaf().c_str()) != B_OK) state.SkipWithError("publish");
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Kit_Unnamed);

void BM_Store_Kit_CreateFile(benchmark::State& state) {
  Scratch scratch;
  BDirectory dir(scratch.Path().c_str());
  for (auto _ : state) {
    BFile file;
    if (dir.CreateFile(scratch.NextLeaf().c_str(), &file, true) != B_OK)
      state.SkipWithError("create");
    file.Write(Body().data(), Body().size());
    file.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      file.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size());
    file.EndAttrBatch();
    file.SetModificationTime(946684800);
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Kit_CreateFile);

// As above, in a tree whose index covers "Fido:Export": an imported message (argument 0, no
// export flag) costs the index nothing; a message flagged for export (1) costs an index row.
void BM_Store_Kit_IndexedTree(benchmark::State& state) {
  const bool flagged = state.range(0) != 0;
  Scratch scratch;
  BDirectory dir(scratch.Path().c_str());
  BVolume volume(&dir);
  if (fs_create_index(volume, "Fido:Export", 'CSTR', 0) != B_OK) state.SkipWithError("index");
  for (auto _ : state) {
    BFile file;
    dir.CreateUnnamedFile(&file);
    file.Write(Body().data(), Body().size());
    file.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      if (flagged || std::string(a.name) != "Fido:Export")
        file.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size());
    file.EndAttrBatch();
    file.SetModificationTime(946684800);
    if (file.Publish(&dir, scratch.NextLeaf().c_str()) != B_OK) state.SkipWithError("publish");
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Kit_IndexedTree)->Arg(0)->Arg(1);

void BM_Store_Floor_NineXattrs(benchmark::State& state) {
  Scratch scratch;
  std::vector<std::string> names;
  for (const Attr& a : MessageAttrs()) names.push_back(std::string("user.") + a.name);
  for (auto _ : state) {
    const int fd = open(scratch.Next().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (write(fd, Body().data(), Body().size()) < 0) state.SkipWithError("write");
    for (size_t i = 0; i < names.size(); i++) {
      const std::string& v = MessageAttrs()[i].value;
      fsetxattr(fd, names[i].c_str(), v.data(), v.size(), 0);
    }
    futimens(fd, kTimes);
    close(fd);
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Floor_NineXattrs);

std::string PackedRecord() {
  AttrRecord record;
  for (const Attr& a : MessageAttrs()) record.Set(a.name, a.type, a.value);
  return record.Encode();
}

void BM_Store_Floor_OneRecord(benchmark::State& state) {
  Scratch scratch;
  const std::string record = PackedRecord();
  for (auto _ : state) {
    const int fd = open(scratch.Next().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (write(fd, Body().data(), Body().size()) < 0) state.SkipWithError("write");
    fsetxattr(fd, AttrRecord::kXattrName, record.data(), record.size(), 0);
    futimens(fd, kTimes);
    close(fd);
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Floor_OneRecord);

// What the kit writes: the packed record, and the type again where desktop tools look for it.
void BM_Store_Floor_RecordAndType(benchmark::State& state) {
  Scratch scratch;
  const std::string record = PackedRecord();
  for (auto _ : state) {
    const int fd = open(scratch.Next().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (write(fd, Body().data(), Body().size()) < 0) state.SkipWithError("write");
    fsetxattr(fd, AttrRecord::kXattrName, record.data(), record.size(), 0);
    fsetxattr(fd, "user.mime_type", "text/Fido-msg", 13, 0);
    futimens(fd, kTimes);
    close(fd);
    scratch.TidyIfFull(state);
  }
}
BENCHMARK(BM_Store_Floor_RecordAndType);

// The same written unnamed and linked into place whole, as the kit's unnamed files are.
void BM_Store_Floor_RecordAndType_Unnamed(benchmark::State& state) {
  Scratch scratch;
  const std::string record = PackedRecord();
  const int dirFd = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    const int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (write(fd, Body().data(), Body().size()) < 0) state.SkipWithError("write");
    fsetxattr(fd, AttrRecord::kXattrName, record.data(), record.size(), 0);
    fsetxattr(fd, "user.mime_type", "text/Fido-msg", 13, 0);
    futimens(fd, kTimes);
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, source.c_str(), dirFd, scratch.NextLeaf().c_str(), AT_SYMLINK_FOLLOW) != 0)
      state.SkipWithError("link");
    close(fd);
    scratch.TidyIfFull(state);
  }
  close(dirFd);
}
BENCHMARK(BM_Store_Floor_RecordAndType_Unnamed);

// Reading the header back: the nine attributes and the file's status.
void BM_ReadHeader_Kit(benchmark::State& state) {
  Scratch scratch;
  const std::string path = scratch.Next();
  {
    BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
    file.Write(Body().data(), Body().size());
    file.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      file.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size());
    file.EndAttrBatch();
  }
  char buffer[128];
  for (auto _ : state) {
    BNode node(path.c_str());
    for (const Attr& a : MessageAttrs())
      if (node.ReadAttr(a.name, a.type, 0, buffer, sizeof buffer) < 0) state.SkipWithError("read");
    struct stat st;
    node.GetStat(&st);
    benchmark::DoNotOptimize(st.st_mtime);
  }
}
BENCHMARK(BM_ReadHeader_Kit);

// The same inside an attribute batch, where the record is read from the file once.
void BM_ReadHeader_Kit_Batch(benchmark::State& state) {
  Scratch scratch;
  const std::string path = scratch.Next();
  {
    BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
    file.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      file.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size());
    file.EndAttrBatch();
  }
  char buffer[128];
  for (auto _ : state) {
    BNode node(path.c_str());
    node.BeginAttrBatch();
    for (const Attr& a : MessageAttrs())
      if (node.ReadAttr(a.name, a.type, 0, buffer, sizeof buffer) < 0) state.SkipWithError("read");
    node.EndAttrBatch();
    struct stat st;
    node.GetStat(&st);
    benchmark::DoNotOptimize(st.st_mtime);
  }
}
BENCHMARK(BM_ReadHeader_Kit_Batch);

void BM_ReadHeader_Floor_NineXattrs(benchmark::State& state) {
  Scratch scratch;
  const std::string path = scratch.Next();
  std::vector<std::string> names;
  for (const Attr& a : MessageAttrs()) names.push_back(std::string("user.") + a.name);
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    for (size_t i = 0; i < names.size(); i++) {
      const std::string& v = MessageAttrs()[i].value;
      fsetxattr(fd, names[i].c_str(), v.data(), v.size(), 0);
    }
    close(fd);
  }
  char buffer[128];
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (const std::string& name : names)
      if (fgetxattr(fd, name.c_str(), buffer, sizeof buffer) < 0) state.SkipWithError("read");
    struct stat st;
    fstat(fd, &st);
    benchmark::DoNotOptimize(st.st_mtime);
    close(fd);
  }
}
BENCHMARK(BM_ReadHeader_Floor_NineXattrs);

void BM_ReadHeader_Floor_OneRecord(benchmark::State& state) {
  Scratch scratch;
  const std::string path = scratch.Next();
  const std::string record = PackedRecord();
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    fsetxattr(fd, AttrRecord::kXattrName, record.data(), record.size(), 0);
    close(fd);
  }
  char buffer[4096];
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fgetxattr(fd, AttrRecord::kXattrName, buffer, sizeof buffer) < 0)
      state.SkipWithError("read");
    struct stat st;
    fstat(fd, &st);
    benchmark::DoNotOptimize(st.st_mtime);
    close(fd);
  }
}
BENCHMARK(BM_ReadHeader_Floor_OneRecord);

// One query for the ten flagged messages of a tree of N files: its cost follows the matches,
// not the files.
void BM_Query_TenFlagged(benchmark::State& state) {
  Scratch scratch;
  BDirectory dir(scratch.Path().c_str());
  BVolume volume(&dir);
  if (fs_create_index(volume, "Fido:Export", 'CSTR', 0) != B_OK) state.SkipWithError("index");
  const int64 files = state.range(0);
  for (int64 i = 0; i < files; i++) {
    BFile file;
    dir.CreateFile(scratch.NextLeaf().c_str(), &file, true);
    file.BeginAttrBatch();
    file.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14);
    if (i % (files / 10) == 0) file.WriteAttr("Fido:Export", 'CSTR', 0, "A", 2);
    file.EndAttrBatch();
  }
  for (auto _ : state) {
    BQuery query;
    query.SetVolume(&volume);
    query.SetPredicate("Fido:Export = 'A'");
    query.Fetch();
    int found = 0;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) found++;
    if (found != 10) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_Query_TenFlagged)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
