#include "store/MailCatalog.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/ProcessState.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/StoreListing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Files read and written per transaction while an area is read whole, so that notes of the
// user's own work wait at most that long.
constexpr size_t kCatchUpStep = 2000;
// Windows hear of new counts at most this often; what changes meanwhile comes in one notice.
constexpr auto kNoticeInterval = std::chrono::milliseconds(100);
constexpr int kWriterNice = 10;

std::atomic<bool> gEnabled{true};
// The windows that show counts (the area window).
std::mutex gListenersMutex;
std::vector<BMessenger> gListeners;
// The index is built anew once this many messages went and they are a quarter of those there
// are; it is looked at after this many went since the last look.
std::atomic<int64> gCompactGone{50000};
std::atomic<int64> gCompactCheck{1000};

std::string MailRoot() {
  const char* path = MailDir != nullptr ? MailDir->Path() : nullptr;
  return path != nullptr ? path : std::string();
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

int64 MtimeNs(const struct stat& st) {
  return static_cast<int64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The names of the directories of the mail directory (no links, no names of the store's own).
std::vector<std::string> AreaDirectories(const std::string& root) {
  std::vector<std::string> names;
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    bool isDir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir =
          fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The names of the files an area directory lists (IsStoreOwnName ones left out).
bool ListFiles(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  while (dirent* entry = readdir(dir)) {
    if (IsStoreOwnName(entry->d_name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    names->emplace_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

// One area being read whole, a step at a time.
struct CatchUp {
  std::string area;
  bool checkFlags = false;
  bool listed = false;
  int64 mtime = 0;  // of the directory when it was listed
  std::vector<std::string> names;
  size_t next = 0;
};

class CatalogWriter {
 public:
  static CatalogWriter& Get();
  static void StopAtExit();

  void Note(std::string root, const char* area, const char* name);
  void Start(const std::string& root);
  bool Flush(int timeoutMs);

 private:
  using Pending = std::unordered_map<std::string, std::unordered_set<std::string>>;

  void EnsureThread();  // with mutex_ held
  void Run();
  void Stop();
  // The writer thread's own work, without mutex_.
  bool UseRoot(const std::string& root);
  void CloseDb();
  void PlanCatchUp(bool fresh);
  void ApplyNotes(const Pending& notes);
  void CatchUpStep();
  void Refresh(int64 area, const std::string& dir, const struct stat& dirStat,
               const std::string& name, bool checkFlags);
  void PostCounts(bool force);
  bool Queued(const std::string& area) const;
  // Once enough messages went that their words weigh on the index, it is built anew from the
  // files, area by area in the background, the counts staying as they are.
  void CompactIfDue();
  int64 drops_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::thread thread_;
  bool stop_ = false;
  std::string root_;  // the mail directory the notes are for
  Pending pending_;
  uint64 noted_ = 0;
  uint64 written_ = 0;
  bool working_ = false;     // the thread holds work it has not finished
  bool catchingUp_ = false;  // what the thread's catch-up queue holds, for Flush

  // The thread's own; only it touches these.
  CatalogDb db_;
  std::string dbRoot_;
  int64 started_ = 0;
  std::deque<CatchUp> catchUp_;
  std::set<std::string> changedAreas_;
  Clock::time_point lastNotice_{};
  std::unordered_map<std::string, int64> areaIds_;
  std::unordered_set<int64> counted_;  // areas known to have been read whole
  // Writers that died without taking themselves off; they are taken off once every flag has
  // been read again.
  std::vector<std::pair<int64, int64>> deadWriters_;
};

CatalogWriter* gWriter = nullptr;

void NewWriterInChild() {
  // A child of fork() has no writer thread; whatever the parent held stays the parent's.
  gWriter = new CatalogWriter;
}

CatalogWriter& CatalogWriter::Get() {
  static const bool once = [] {
    gWriter = new CatalogWriter;
    pthread_atfork(nullptr, nullptr, NewWriterInChild);
    std::atexit(StopAtExit);
    return true;
  }();
  (void)once;
  return *gWriter;
}

void CatalogWriter::StopAtExit() {
  if (gWriter != nullptr) gWriter->Stop();
}

void CatalogWriter::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CatalogWriter::EnsureThread() {
  if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { Run(); });
}

void CatalogWriter::Note(std::string root, const char* area, const char* name) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stop_) return;
    if (root != root_) {
      // Another mail directory (tests switch between them): notes of the old one go unwritten,
      // and its catalog catches up when it is opened again.
      root_ = std::move(root);
      pending_.clear();
    }
    pending_[area].insert(name);
    noted_++;
    EnsureThread();
  }
  wake_.notify_one();
}

void CatalogWriter::Start(const std::string& root) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stop_ || root.empty()) return;
    if (root != root_) {
      root_ = root;
      pending_.clear();
    }
    EnsureThread();
  }
  wake_.notify_one();
}

bool CatalogWriter::Flush(int timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!thread_.joinable()) return true;
  const uint64 target = noted_;
  return settled_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return written_ >= target && pending_.empty() && !working_ && !catchingUp_ && dbRoot_ == root_;
  });
}

void CatalogWriter::Run() {
  // Background work: with fewer processors than work, the store's own writes (an import's
  // savers) go first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNice);
  pthread_setname_np(pthread_self(), "Mobek catalog");
  std::unique_lock<std::mutex> hold(mutex_);
  while (true) {
    const bool noticeDue = !changedAreas_.empty();
    auto ready = [&] {
      return stop_ || !pending_.empty() || !catchUp_.empty() || dbRoot_ != root_;
    };
    if (noticeDue) {
      wake_.wait_until(hold, lastNotice_ + kNoticeInterval, ready);
    } else {
      wake_.wait(hold, ready);
    }
    if (stop_ && pending_.empty()) break;
    const std::string root = root_;
    Pending notes;
    notes.swap(pending_);
    const uint64 serial = noted_;
    const bool stopping = stop_;
    working_ = true;
    hold.unlock();

    if (UseRoot(root)) {
      ApplyNotes(notes);
      if (!catchUp_.empty() && !stopping) CatchUpStep();
    }
    if (db_.IsOpen()) CompactIfDue();
    PostCounts(false);

    hold.lock();
    working_ = false;
    catchingUp_ = !catchUp_.empty();
    if (root == root_ && serial > written_) written_ = serial;
    settled_.notify_all();
  }
  hold.unlock();
  PostCounts(true);
  CloseDb();
}

bool CatalogWriter::UseRoot(const std::string& root) {
  if (root.empty()) return false;
  if (db_.IsOpen() && dbRoot_ == root) return true;
  CloseDb();
  bool fresh = false;
  const status_t status = db_.Open(root, true, &fresh);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    dbRoot_ = root;
  }
  if (status != B_OK) {
    std::printf("Mobek: the catalog of %s cannot be opened (%s); counts and search wait\n",
                root.c_str(), std::strerror(status == B_BAD_DATA ? EINVAL : EIO));
    std::fflush(stdout);
    return false;
  }
  PlanCatchUp(fresh);
  return true;
}

void CatalogWriter::CloseDb() {
  if (db_.IsOpen() && started_ != 0) {
    // Taken off only once everything noted is written: a writer that stays listed makes the
    // next opening read every flag again.
    db_.DropWriter(getpid(), started_);
  }
  db_.Close();
  areaIds_.clear();
  counted_.clear();
  deadWriters_.clear();
  catchUp_.clear();
  changedAreas_.clear();
}

void CatalogWriter::PlanCatchUp(bool fresh) {
  started_ = ProcessStartTicks(getpid());
  bool checkFlags = false;
  std::vector<std::pair<int64, int64>> writers;
  if (db_.Begin() != B_OK) return;
  if (db_.Writers(&writers) == B_OK) {
    for (const auto& [pid, started] : writers) {
      if (pid == getpid() && started == started_) continue;
      if (ProcessStartTicks(static_cast<pid_t>(pid)) == started)
        continue;  // it runs and writes down what it does
      checkFlags = true;
      deadWriters_.emplace_back(pid, started);
    }
  }
  db_.AddWriter(getpid(), started_);

  const std::vector<std::string> dirs = AreaDirectories(dbRoot_);
  std::set<std::string> listed(dirs.begin(), dirs.end());
  std::vector<std::string> known;
  db_.AreaNames(&known);
  for (const std::string& name : known) {
    int64 id = 0;
    if (listed.count(name) == 0 && db_.AreaId(name, false, &id) == B_OK) db_.DropArea(id);
  }
  for (const std::string& name : dirs) {
    int64 id = 0;
    ino_t inode = 0;
    int64 mtime = 0;
    bool counted = false;
    struct stat st;
    bool current = !fresh && !checkFlags && db_.AreaId(name, false, &id) == B_OK &&
                   db_.AreaDirectory(id, &inode, &mtime, &counted) == B_OK && counted &&
                   lstat(Join(dbRoot_, name).c_str(), &st) == 0 && st.st_ino == inode &&
                   MtimeNs(st) == mtime;
    if (!current) catchUp_.push_back({name, checkFlags && !fresh});
  }
  db_.Commit();
  std::lock_guard<std::mutex> hold(mutex_);
  catchingUp_ = !catchUp_.empty();
}

int64 AreaIdFor(CatalogDb* db, std::unordered_map<std::string, int64>* ids,
                const std::string& area) {
  if (auto found = ids->find(area); found != ids->end()) return found->second;
  int64 id = 0;
  if (db->AreaId(area, true, &id) != B_OK) return 0;
  (*ids)[area] = id;
  return id;
}

void CatalogWriter::ApplyNotes(const Pending& notes) {
  if (notes.empty() || db_.Begin() != B_OK) return;
  for (const auto& [area, names] : notes) {
    const std::string dir = Join(dbRoot_, area);
    struct stat dirStat;
    const int64 id = AreaIdFor(&db_, &areaIds_, area);
    if (id == 0) continue;
    if (lstat(dir.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
      db_.DropArea(id);
      areaIds_.erase(area);
      changedAreas_.insert(area);
      continue;
    }
    for (const std::string& name : names) Refresh(id, dir, dirStat, name, true);
    changedAreas_.insert(area);
    if (!counted_.count(id) && !Queued(area)) {
      // An area the catalog has not read whole (one the store just made, or one that came
      // while the catalog was closed) is read whole once, so its counts are complete.
      bool counted = false;
      ino_t inode = 0;
      int64 mtime = 0;
      if (db_.AreaDirectory(id, &inode, &mtime, &counted) == B_OK && counted)
        counted_.insert(id);
      else
        catchUp_.push_back({area, false});
    }
  }
  if (db_.Commit() != B_OK) {
    db_.Rollback();
    // What could not be written is read again at the next opening.
    areaIds_.clear();
  }
}

void CatalogWriter::CompactIfDue() {
  drops_ += db_.TakeDrops();
  if (drops_ < gCompactCheck.load() || !catchUp_.empty()) return;
  drops_ = 0;
  int64 gone = 0, live = 0;
  if (db_.GoneAndLive(&gone, &live) != B_OK) return;
  if (gone < std::max(gCompactGone.load(), live / 4)) return;
  if (db_.Begin() != B_OK) return;
  std::vector<std::string> areas;
  if (db_.ForgetWords() != B_OK || db_.AreaNames(&areas) != B_OK || db_.Commit() != B_OK) {
    db_.Rollback();
    return;
  }
  for (const std::string& area : areas) catchUp_.push_back({area, false});
  std::lock_guard<std::mutex> hold(mutex_);
  catchingUp_ = true;
}

bool CatalogWriter::Queued(const std::string& area) const {
  for (const CatchUp& job : catchUp_)
    if (job.area == area) return true;
  return false;
}

void CatalogWriter::Refresh(int64 area, const std::string& dir, const struct stat& dirStat,
                            const std::string& name, bool checkFlags) {
  CatalogRow row;
  bool known = false;
  if (db_.FindRow(area, name, &row, &known) != B_OK) return;
  struct stat st;
  const std::string path = Join(dir, name);
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (known) db_.DropMessage(area, row);
    return;
  }
  const entry_ref ref(dirStat.st_dev, dirStat.st_ino, name.c_str(), dir);
  FidoMessage msg;
  if (known && row.inode == st.st_ino) {
    // The same file: only its flags can have changed, and its words may wait to be indexed
    // again (ForgetWords).
    if (row.indexed && !checkFlags) return;
    const status_t loaded = row.indexed ? msg.LoadHeader(ref) : msg.Load(ref);
    if (loaded != B_OK) {
      db_.DropMessage(area, row);
      return;
    }
    if (!row.indexed) db_.IndexWords(row.id, msg);
    db_.SetFlags(area, row, msg.flags);
    return;
  }
  if (msg.Load(ref) == B_OK) {
    db_.PutMessage(area, name, st.st_ino, msg, known ? row : CatalogRow());
  } else if (known) {
    db_.DropMessage(area, row);
  }
}

void CatalogWriter::CatchUpStep() {
  CatchUp& job = catchUp_.front();
  const std::string dir = Join(dbRoot_, job.area);
  struct stat dirStat;
  const bool exists = lstat(dir.c_str(), &dirStat) == 0 && S_ISDIR(dirStat.st_mode);
  if (db_.Begin() != B_OK) return;
  const int64 id = AreaIdFor(&db_, &areaIds_, job.area);
  bool done = id == 0;
  if (!done && !exists) {
    db_.DropArea(id);
    areaIds_.erase(job.area);
    done = true;
  }
  if (!done && !job.listed) {
    // The directory's time is taken before it is listed: any change after that shows as a
    // later time at the next opening.
    job.mtime = MtimeNs(dirStat);
    job.listed = true;
    ListFiles(dir, &job.names);
    std::vector<std::string> rows;
    db_.RowNames(id, &rows);
    const std::unordered_set<std::string> present(job.names.begin(), job.names.end());
    for (const std::string& name : rows) {
      if (present.count(name) != 0) continue;
      CatalogRow row;
      bool known = false;
      if (db_.FindRow(id, name, &row, &known) == B_OK && known) db_.DropMessage(id, row);
    }
  }
  if (!done) {
    const size_t end = std::min(job.names.size(), job.next + kCatchUpStep);
    for (; job.next < end; ++job.next)
      Refresh(id, dir, dirStat, job.names[job.next], job.checkFlags);
    if (job.next == job.names.size()) {
      struct stat after;
      const bool unchanged = lstat(dir.c_str(), &after) == 0 && MtimeNs(after) == job.mtime;
      db_.Recount(id, dirStat.st_ino, unchanged ? job.mtime : 0);
      done = true;
    }
  }
  changedAreas_.insert(job.area);
  if (db_.Commit() != B_OK) {
    db_.Rollback();
    areaIds_.clear();
  }
  if (done) catchUp_.pop_front();
  if (catchUp_.empty() && !deadWriters_.empty()) {
    for (const auto& [pid, started] : deadWriters_) db_.DropWriter(pid, started);
    deadWriters_.clear();
  }
}

void CatalogWriter::PostCounts(bool force) {
  if (changedAreas_.empty()) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - lastNotice_ < kNoticeInterval) return;
  if (db_.IsOpen()) {
    BMessage counts(MSG_AREA_COUNTS);
    for (const std::string& area : changedAreas_) {
      AreaCount count;
      auto found = areaIds_.find(area);
      if (found == areaIds_.end() || db_.AreaCountOf(found->second, &count) != B_OK) {
        count.name = area;  // the area went: nothing to count
      }
      counts.AddString("Area", area.c_str());
      counts.AddInt64("Messages", count.messages);
      counts.AddInt64("New", count.fresh);
      counts.AddBool("Counted", count.counted);
    }
    std::vector<BMessenger> listeners;
    {
      std::lock_guard<std::mutex> hold(gListenersMutex);
      listeners = gListeners;
    }
    // By id: a listener that went meanwhile is passed over.
    for (const BMessenger& listener : listeners) listener.SendMessage(&counts);
  }
  changedAreas_.clear();
  lastNotice_ = now;
}

// The quick reads of the main thread share one connection; searches open their own.
struct Reader {
  std::mutex mutex;
  CatalogDb db;
};

Reader& TheReader() {
  static Reader* reader = new Reader;
  return *reader;
}

}  // namespace

void MailCatalog::NoteFile(const char* area, const char* name) {
  if (!gEnabled.load(std::memory_order_relaxed) || area == nullptr || name == nullptr) return;
  std::string root = MailRoot();
  if (root.empty() || area[0] == '\0' || name[0] == '\0') return;
  CatalogWriter::Get().Note(std::move(root), area, name);
}

void MailCatalog::Listen(const BMessenger& window) {
  std::lock_guard<std::mutex> hold(gListenersMutex);
  gListeners.push_back(window);
}

void MailCatalog::StopListening(const BMessenger& window) {
  std::lock_guard<std::mutex> hold(gListenersMutex);
  std::erase(gListeners, window);
}

void MailCatalog::Start() {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  CatalogWriter::Get().Start(MailRoot());
}

bool MailCatalog::Flush(int timeoutMs) {
  return CatalogWriter::Get().Flush(timeoutMs);
}

status_t MailCatalog::ReadAreaCounts(std::vector<AreaCount>* counts) {
  counts->clear();
  const std::string root = MailRoot();
  if (root.empty()) return B_NO_INIT;
  Start();
  Reader& reader = TheReader();
  std::lock_guard<std::mutex> hold(reader.mutex);
  if (!reader.db.IsOpen() || reader.db.Root() != root) {
    reader.db.Close();
    const status_t status = reader.db.Open(root, false);
    if (status != B_OK) return status;
  }
  const status_t status = reader.db.AreaCounts(counts);
  if (status != B_OK) reader.db.Close();  // opened afresh next time
  return status;
}

status_t MailCatalog::Search(const SearchQuery& query, std::vector<SearchHit>* hits, bool* more) {
  hits->clear();
  *more = false;
  const std::string match = MatchExpression(query.text, query.phrase, query.field);
  if (match.empty()) return B_BAD_VALUE;
  const std::string root = MailRoot();
  if (root.empty()) return B_NO_INIT;
  CatalogDb db;
  status_t status = db.Open(root, false);
  if (status != B_OK) return status;
  std::vector<CatalogDb::Hit> rows;
  status = db.Search(match, query.area, query.limit + 1, &rows);
  if (status != B_OK) return status;
  if (rows.size() > query.limit) {
    *more = true;
    rows.resize(query.limit);
  }
  for (CatalogDb::Hit& row : rows) {
    hits->push_back({std::move(row.area), std::move(row.name), std::move(row.from),
                     std::move(row.to), std::move(row.subject), row.written, row.flags});
  }
  return B_OK;
}

void MailCatalog::SetEnabledForTesting(bool enabled) {
  gEnabled.store(enabled);
}

void MailCatalog::SetCompactionForTesting(int64 gone, int64 checkEvery) {
  gCompactGone.store(gone > 0 ? gone : 50000);
  gCompactCheck.store(checkEvery > 0 ? checkEvery : 1000);
}
