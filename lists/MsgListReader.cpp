#include "lists/MsgListReader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "lists/MsgThreads.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "store/OpenedMessage.h"
#include "store/StoreListing.h"

MsgListInbox::~MsgListInbox() {
  for (MsgItem* row : retired) delete row;
}

MsgListReader::MsgListReader(std::shared_ptr<MsgListInbox> inbox, BMessenger window)
    : BLooper("Mobek list reader", 0, kQueueCapacity), inbox_(std::move(inbox)), window_(window) {}

void MsgListReader::MessageReceived(BMessage* message) {
  FreeRetired();
  switch (message->what) {
    case MSGLIST_READ:
      Read(message);
      break;
    case MSGLIST_NOTICES:
      ReadNotices(message);
      break;
    case MSGLIST_LAYOUT:
      Layout();
      break;
    case MSGLIST_MARK_NEW:
      MarkNew(message);
      break;
    default:
      BLooper::MessageReceived(message);
  }
  FreeRetired();
}

void MsgListReader::FreeRetired() {
  std::vector<MsgItem*> retired;
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    retired.swap(inbox_->retired);
  }
  for (MsgItem* row : retired) delete row;
}

bool MsgListReader::IsToUser(const MsgItem& row, const char* yourName) {
  return IsAddressedTo(row.To(), yourName);
}

namespace {

// What the read's threads share: the names listed so far, in blocks for the helpers to read,
// and the helpers' sorted chunks of rows.
// A name as the listing gave it, with the entry's type.
struct ListedName {
  std::string name;
  unsigned char type;
};

struct ReadWork {
  std::mutex mutex;
  std::condition_variable named;  // a block of names is waiting, or the listing is complete
  std::condition_variable ready;  // a chunk of rows is waiting, or a helper is done
  std::deque<std::vector<ListedName>> blocks;
  bool listed = false;
  std::vector<std::vector<std::unique_ptr<MsgItem>>> done;
  size_t helpersDone = 0;
};

// Sorts rows made of sorted runs (each starting at one of `runs`) by merging them in pairs.
void MergeRuns(std::vector<std::unique_ptr<MsgItem>>* rows, std::vector<size_t>* runs,
               const RowsBefore& before) {
  auto less = [&before](const auto& a, const auto& b) { return before(a.get(), b.get()); };
  while (runs->size() > 1) {
    std::vector<size_t> merged;
    for (size_t r = 0; r < runs->size(); r += 2) {
      merged.push_back((*runs)[r]);
      if (r + 1 == runs->size()) break;
      const size_t end = r + 2 < runs->size() ? (*runs)[r + 2] : rows->size();
      std::inplace_merge(rows->begin() + static_cast<ptrdiff_t>((*runs)[r]),
                         rows->begin() + static_cast<ptrdiff_t>((*runs)[r + 1]),
                         rows->begin() + static_cast<ptrdiff_t>(end), less);
    }
    runs->swap(merged);
  }
}

// Merges `fresh` (sorted) into `sorted`: the rows' places afterwards go to `indexes`. Each
// fresh row's place is found by a search that gallops from the one before, so a batch small
// beside the rows before it costs few comparisons.
void MergeInto(std::vector<MsgItem*>* sorted, const std::vector<std::unique_ptr<MsgItem>>& fresh,
               const RowsBefore& before, std::vector<int32>* indexes) {
  std::vector<MsgItem*> merged;
  merged.reserve(sorted->size() + fresh.size());
  auto old = sorted->begin();
  for (const auto& row : fresh) {
    auto goesAfter = [&](MsgItem* listed) { return !before(row.get(), listed); };
    size_t step = 1;
    auto bound = old;
    while (static_cast<size_t>(sorted->end() - bound) > step && goesAfter(bound[step - 1])) {
      bound += step;
      step *= 2;
    }
    const auto limit =
        static_cast<size_t>(sorted->end() - bound) > step ? bound + step : sorted->end();
    const auto at = std::partition_point(bound, limit, goesAfter);
    merged.insert(merged.end(), old, at);
    old = at;
    indexes->push_back(static_cast<int32>(merged.size()));
    merged.push_back(row.get());
  }
  merged.insert(merged.end(), old, sorted->end());
  sorted->swap(merged);
}

}  // namespace

bool MsgListReader::ReadArea(const char* path, const char* yourName, const ListOrder& order,
                             const std::function<bool()>& stillWanted, const BatchSink& batch,
                             std::vector<MsgItem*>* sorted) {
  BDirectory dir(path);
  struct stat folder;
  if (dir.InitCheck() != B_OK || dir.GetStatFor(".", &folder) != B_OK) return false;
  const std::string folderPath = dir.Path() != nullptr ? dir.Path() : path;
  // Threads are laid out once all rows are in; until then the rows come by time written.
  const RowsBefore before{order.threads ? ListOrder{ListColumn::kWritten} : order};

  // The headers are read by a few threads at once while this one lists the names: most of
  // the time goes to the file system.
  ReadWork work;
  std::atomic<bool> abandoned{false};
  auto read = [&] {
    FidoMessage header;
    for (;;) {
      std::vector<ListedName> names;
      {
        std::unique_lock<std::mutex> hold(work.mutex);
        work.named.wait(hold, [&] { return !work.blocks.empty() || work.listed; });
        if (work.blocks.empty()) break;
        names = std::move(work.blocks.front());
        work.blocks.pop_front();
      }
      if (!stillWanted()) {
        abandoned = true;
        break;
      }
      std::vector<std::unique_ptr<MsgItem>> chunk;
      for (const auto& [name, type] : names) {
        // Only regular files: a link is not followed, a folder is not a message.
        if (!IsListedRegularFile(dir, name, type)) continue;
        header.Clear();
        if (header.LoadHeader(entry_ref(folder.st_dev, folder.st_ino, name.c_str(), folderPath)) !=
            B_OK)
          continue;
        auto row = std::make_unique<MsgItem>(header);
        row->SetToUser(IsToUser(*row, yourName));
        chunk.push_back(std::move(row));
      }
      std::sort(chunk.begin(), chunk.end(),
                [&before](const auto& a, const auto& b) { return before(a.get(), b.get()); });
      std::lock_guard<std::mutex> hold(work.mutex);
      work.done.push_back(std::move(chunk));
      work.ready.notify_one();
    }
    std::lock_guard<std::mutex> hold(work.mutex);
    work.helpersDone++;
    work.ready.notify_one();
  };
  const size_t threads =
      std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kReadThreads);
  std::vector<std::thread> helpers;
  for (size_t t = 0; t < threads; t++) helpers.emplace_back(read);

  // The store's listing (the files it has on their way to their names are left out), on a
  // thread of its own, so the first rows come while the names still do.
  std::thread lister([&] {
    std::vector<ListedName> block;
    auto hand = [&work, &block] {
      std::lock_guard<std::mutex> hold(work.mutex);
      work.blocks.push_back(std::move(block));
      block.clear();
      work.named.notify_one();
    };
    std::string name;
    unsigned char type = DT_UNKNOWN;
    while (GetNextListedName(&dir, &name, &type) == B_OK && !abandoned) {
      block.push_back({name, type});
      if (block.size() == kReadChunk) hand();
    }
    if (!block.empty()) hand();
    std::lock_guard<std::mutex> hold(work.mutex);
    work.listed = true;
    work.named.notify_all();
  });

  // This thread hands the rows over as they come: a first screen at once, then batches that
  // double, so the window takes few of them and each lands in its place by a merge.
  size_t wanted = kFirstBatch;
  std::vector<std::unique_ptr<MsgItem>> fresh;
  std::vector<size_t> runs;  // where each helper's sorted chunk starts in `fresh`
  for (bool all = false; !all;) {
    std::vector<std::vector<std::unique_ptr<MsgItem>>> done;
    {
      std::unique_lock<std::mutex> hold(work.mutex);
      work.ready.wait(hold, [&] { return !work.done.empty() || work.helpersDone == threads; });
      done.swap(work.done);
      all = work.helpersDone == threads && work.done.empty();
    }
    for (auto& chunk : done) {
      if (chunk.empty()) continue;
      runs.push_back(fresh.size());
      for (auto& row : chunk) fresh.push_back(std::move(row));
    }
    if (abandoned || !stillWanted()) {
      abandoned = true;
      break;
    }
    if (fresh.empty() || (fresh.size() < wanted && !all)) continue;
    MsgListBatch out;
    MergeRuns(&fresh, &runs, before);
    MergeInto(sorted, fresh, before, &out.indexes);
    out.rows = std::move(fresh);
    fresh.clear();
    runs.clear();
    batch(std::move(out));
    wanted = std::min(wanted * 2, kLargestBatch);
  }
  lister.join();
  for (std::thread& helper : helpers) helper.join();
  return !abandoned;
}

MsgListLayout MsgListReader::LayOut(std::vector<MsgItem*> rows, const ListOrder& order) {
  MsgListLayout layout;
  layout.reorder = true;
  layout.order = order;
  if (order.threads) {
    ThreadLayout threads = LayOutThreads(rows);
    layout.rows = std::move(threads.order);
    layout.depths = std::move(threads.depths);
  } else {
    std::sort(rows.begin(), rows.end(), RowsBefore{order});
    layout.rows = std::move(rows);
  }
  return layout;
}

void MsgListReader::Read(BMessage* message) {
  const auto generation = static_cast<uint32>(message->GetInt32("generation", 0));
  generation_ = generation;
  std::string path;
  std::string yourName;
  message->FindString("path", &path);
  message->FindString("yourName", &yourName);
  const ListOrder order = ListOrder::FromCode(message->GetInt32("order", 0));
  auto wanted = [this, generation] { return inbox_->generation.load() == generation; };

  std::vector<MsgItem*> sorted;
  const bool complete = ReadArea(
      path.c_str(), yourName.c_str(), order, wanted,
      [this, generation](MsgListBatch batch) {
        Put({generation, std::move(batch)});
      },
      &sorted);
  if (!complete && !wanted()) return;  // the window wants another read, or none
  // The end of the read, with the threads' order once every row is there to be placed.
  MsgListLayout end;
  if (order.threads) end = LayOut(std::move(sorted), order);
  Put({generation, std::move(end)});
}

void MsgListReader::Layout() {
  MsgListLayoutJob job;
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    if (inbox_->layoutJobs.empty()) return;
    job = std::move(inbox_->layoutJobs.front());
    inbox_->layoutJobs.pop_front();
  }
  // A job for rows the window has let go (another read began) is dropped without a look.
  if (inbox_->generation.load() != job.generation) return;
  Put({job.generation, LayOut(std::move(job.rows), job.order)});
}

void MsgListReader::ReadNotices(BMessage* message) {
  std::string yourName;
  message->FindString("yourName", &yourName);
  std::vector<std::pair<std::string, entry_ref>> taken;
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    while (!inbox_->noticeOrder.empty() && taken.size() < kNoticesPerTurn) {
      auto found = inbox_->notices.find(inbox_->noticeOrder.front());
      inbox_->noticeOrder.pop_front();
      taken.emplace_back(found->first, std::move(found->second));
      inbox_->notices.erase(found);
    }
  }
  FidoMessage header;
  std::vector<MsgListEvent> events;
  events.reserve(taken.size());
  for (auto& [msgId, ref] : taken) {
    MsgListChange change;
    change.msgId = msgId;
    header.Clear();
    if (ref.IsValid() && header.LoadHeader(ref) == B_OK) {
      change.row = std::make_unique<MsgItem>(header);
      change.row->SetToUser(IsToUser(*change.row, yourName.c_str()));
    }
    events.push_back({generation_, std::move(change)});
  }
  bool more = false;
  {
    // All of the turn at once, so the window takes them in one slice.
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    for (MsgListEvent& event : events) inbox_->events.push_back(std::move(event));
    more = !inbox_->noticeOrder.empty();
    inbox_->noticesPosted = more;
  }
  if (!events.empty()) Notify();
  // Another turn for the rest, behind whatever else the window asked for meanwhile.
  if (more) PostMessage(message);
}

void MsgListReader::MarkNew(BMessage* message) {
  entry_ref ref;
  FidoMessage msg;
  if (message->FindRef("refs", &ref) != B_OK || msg.LoadHeader(ref) != B_OK) return;
  if (msg.flags & MSGF_NEW) return;
  msg.flags |= MSGF_NEW;
  // Through the store: the index is kept and every window hears of it ('mchg').
  msg.UpdateFlags();
}

void MsgListReader::MarkRead(const std::string& folder, dev_t device, ino_t inode,
                             const std::string& names, const std::string& yourName,
                             const std::function<bool()>& stopped) {
  FidoMessage msg;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    if (stopped()) return;
    // The flags as the file holds them now, not as the row last saw them.
    msg.Clear();
    if (msg.LoadHeader(entry_ref(device, inode, names.c_str() + at, folder)) != B_OK ||
        !MarkOpened(&msg, yourName.c_str()))
      continue;
    msg.UpdateFlags();
  }
}

void MsgListReader::Put(MsgListEvent event) {
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    inbox_->events.push_back(std::move(event));
  }
  Notify();
}

void MsgListReader::Notify() {
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    if (inbox_->noticed) return;
    inbox_->noticed = true;
  }
  window_.SendMessage(MSGLIST_BATCH);
}
