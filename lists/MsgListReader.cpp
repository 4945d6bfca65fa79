#include "lists/MsgListReader.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "storage/Directory.h"

MsgListReader::MsgListReader(std::shared_ptr<MsgListInbox> inbox, BMessenger window)
    : BLooper("Mobek list reader", 0, kQueueCapacity), inbox_(std::move(inbox)), window_(window) {}

void MsgListReader::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSGLIST_READ:
      Read(message);
      break;
    case MSGLIST_ALLREAD:
      MarkAllRead(message);
      break;
    case MSGLIST_CHANGE:
      PrepareChange(message);
      break;
    default:
      BLooper::MessageReceived(message);
  }
}

bool MsgListReader::ReadRows(const char* path, const char* yourName,
                             const std::function<bool()>& stillWanted,
                             std::vector<std::unique_ptr<MsgItem>>* rows) {
  BDirectory dir(path);
  if (dir.InitCheck() != B_OK) return false;
  std::vector<entry_ref> refs;
  entry_ref ref;
  while (dir.GetNextRef(&ref) == B_OK) refs.push_back(ref);

  // The headers are read by a few threads at once: most of the time goes to the file system.
  const size_t threads =
      std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kReadThreads);
  std::vector<std::unique_ptr<MsgItem>> read(refs.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> abandoned{false};
  auto work = [&] {
    for (;;) {
      const size_t start = next.fetch_add(kReadChunk);
      if (start >= refs.size()) return;
      if (!stillWanted()) {
        abandoned = true;
        return;
      }
      for (size_t i = start; i < std::min(refs.size(), start + kReadChunk); i++) {
        // Only regular files: a link is not followed, a folder is not a message.
        struct stat st;
        if (dir.GetStatFor(refs[i].name.c_str(), &st) != B_OK || !S_ISREG(st.st_mode)) continue;
        auto row = std::make_unique<MsgItem>(nullptr);
        if (row->header.LoadHeader(refs[i]) != B_OK) continue;
        row->ref = refs[i];
        row->Fill();
        row->toUser = yourName[0] != '\0' && strcasecmp(row->header.to, yourName) == 0;
        read[i] = std::move(row);
      }
    }
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; t++) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  if (abandoned) return false;
  for (auto& row : read)
    if (row) rows->push_back(std::move(row));
  std::sort(rows->begin(), rows->end(),
            [](const auto& a, const auto& b) { return CompareRows(a.get(), b.get()) < 0; });
  return true;
}

void MsgListReader::Read(BMessage* message) {
  const auto generation = static_cast<uint32>(message->GetInt32("generation", 0));
  std::string path;
  std::string yourName;
  message->FindString("path", &path);
  message->FindString("yourName", &yourName);
  auto wanted = [this, generation] { return inbox_->generation.load() == generation; };

  std::vector<std::unique_ptr<MsgItem>> rows;
  ReadRows(path.c_str(), yourName.c_str(), wanted, &rows);
  // In sorted batches: each follows the one before, so the window only appends.
  size_t next = 0;
  do {
    if (!wanted()) return;
    MsgListBatch batch;
    batch.generation = generation;
    const size_t end = std::min(rows.size(), next + kBatchRows);
    for (; next < end; next++) batch.rows.push_back(std::move(rows[next]));
    batch.last = next == rows.size();
    {
      std::lock_guard<std::mutex> hold(inbox_->mutex);
      inbox_->batches.push_back(std::move(batch));
    }
    Notify();
  } while (next < rows.size());
}

void MsgListReader::Notify() {
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    if (inbox_->noticed) return;
    inbox_->noticed = true;
  }
  window_.SendMessage(MSGLIST_BATCH);
}

void MsgListReader::PrepareChange(BMessage* message) {
  MsgListChange change;
  change.generation = static_cast<uint32>(message->GetInt32("generation", 0));
  change.removed = message->GetInt32("what", 0) == static_cast<int32>('mdel');
  message->FindString("MsgID", &change.msgId);
  entry_ref ref;
  if (!change.removed && message->FindRef("refs", &ref) == B_OK) {
    auto row = std::make_unique<MsgItem>(nullptr);
    if (row->header.LoadHeader(ref) == B_OK) {
      std::string yourName;
      message->FindString("yourName", &yourName);
      row->ref = ref;
      row->Fill();
      row->toUser = !yourName.empty() && strcasecmp(row->header.to, yourName.c_str()) == 0;
      change.row = std::move(row);
    }
  }
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    inbox_->changes.push_back(std::move(change));
  }
  Notify();
}

void MsgListReader::MarkAllRead(BMessage* message) {
  entry_ref ref;
  for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
    // The flags as the file holds them now, not as the row last saw them.
    FidoMessage msg;
    if (msg.LoadHeader(ref) != B_OK || (msg.flags & MSGF_NEW) == 0) continue;
    msg.flags &= static_cast<uint16>(~MSGF_NEW);
    bool toUser = false;
    if (message->FindBool("toUser", i, &toUser) == B_OK && toUser) msg.flags |= MSGF_UNANSWERED;
    // Through the store: the index is kept and every window hears of it ('mchg').
    msg.UpdateFlags();
  }
}
