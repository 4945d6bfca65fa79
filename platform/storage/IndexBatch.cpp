#include "storage/IndexBatch.h"

#include <algorithm>
#include <utility>

#include "storage/IndexStore.h"

namespace storage_detail {

struct IndexBatchRows {
  struct ForStore {
    std::shared_ptr<IndexStore> store;
    std::vector<IndexStore::PendingRow> rows;
  };
  std::vector<ForStore> stores;  // few: one per indexed tree touched
  // The directory looked up last, its store and that store's indexes.
  bool looked = false;
  std::string dir;
  std::shared_ptr<IndexStore> store;
  std::vector<std::string> indexNames;
  status_t namesStatus = B_OK;
};

namespace {

thread_local IndexBatchRows* t_batch = nullptr;

}  // namespace

bool BatchIndexedAmong(const std::string& dir, const std::vector<std::string>& names,
                       std::shared_ptr<IndexStore>* store, std::vector<std::string>* indexed,
                       status_t* status) {
  if (t_batch == nullptr) return false;
  IndexBatchRows& batch = *t_batch;
  if (!batch.looked || batch.dir != dir) {
    batch.looked = true;
    batch.dir = dir;
    batch.store = IndexStore::ForDirectory(dir);
    batch.namesStatus = batch.store ? batch.store->IndexNames(&batch.indexNames) : B_OK;
  }
  *store = batch.store;
  *status = batch.namesStatus;
  indexed->clear();
  if (batch.namesStatus != B_OK) return true;
  for (const std::string& name : names) {
    bool known = false;
    for (const std::string& index : batch.indexNames) known = known || index == name;
    for (const std::string& earlier : *indexed) known = known && earlier != name;
    if (known) indexed->push_back(name);
  }
  return true;
}

bool DeferIndexRows(const std::shared_ptr<IndexStore>& store,
                    std::vector<IndexStore::PendingRow>* rows) {
  if (t_batch == nullptr) return false;
  IndexBatchRows::ForStore* target = nullptr;
  for (IndexBatchRows::ForStore& candidate : t_batch->stores) {
    if (candidate.store == store) target = &candidate;
  }
  if (target == nullptr) {
    t_batch->stores.push_back({store, {}});
    target = &t_batch->stores.back();
  }
  for (IndexStore::PendingRow& row : *rows) target->rows.push_back(std::move(row));
  rows->clear();
  return true;
}

void DropDeferredIndexRows(const std::shared_ptr<IndexStore>& store,
                           const std::vector<IndexStore::PendingRow>& rows) {
  if (t_batch == nullptr) return;
  for (IndexBatchRows::ForStore& target : t_batch->stores) {
    if (target.store != store) continue;
    auto written = [&](const IndexStore::PendingRow& held) {
      for (const IndexStore::PendingRow& row : rows) {
        if (row.name == held.name && row.device == held.device && row.inode == held.inode)
          return true;
      }
      return false;
    };
    target.rows.erase(std::remove_if(target.rows.begin(), target.rows.end(), written),
                      target.rows.end());
  }
}

}  // namespace storage_detail

using storage_detail::IndexBatchRows;

namespace {

thread_local AttrIndexBatch* t_current = nullptr;

}  // namespace

AttrIndexBatch::AttrIndexBatch() : rows_(std::make_unique<IndexBatchRows>()), outer_(t_current) {
  t_current = this;
  storage_detail::t_batch = rows_.get();
}

AttrIndexBatch::~AttrIndexBatch() {
  Commit();
  t_current = outer_;
  storage_detail::t_batch = outer_ != nullptr ? outer_->rows_.get() : nullptr;
}

status_t AttrIndexBatch::Commit() {
  status_t result = B_OK;
  for (IndexBatchRows::ForStore& target : rows_->stores) {
    const status_t status = target.store->ApplyRows(target.rows);
    if (status != B_OK) {
      target.store->MarkStale();
      if (result == B_OK) result = status;
    }
  }
  rows_->stores.clear();
  return result;
}
