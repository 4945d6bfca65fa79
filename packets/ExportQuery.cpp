#include "packets/ExportQuery.h"

#include "storage/Directory.h"
#include "storage/Query.h"
#include "storage/Volume.h"

std::string MessageName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return path;
  const size_t before = path.find_last_of('/', slash - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}

status_t QueryFlagged(const BDirectory* mailDir, std::vector<entry_ref>* refs,
                      std::vector<std::pair<std::string, status_t>>* unreadable) {
  refs->clear();
  unreadable->clear();
  BVolume volume(mailDir);
  BQuery query;
  status_t status = query.SetVolume(&volume);
  if (status == B_OK) status = query.SetPredicate("Fido:Export = 'A'");
  if (status == B_OK) status = query.Fetch();
  if (status != B_OK) return status;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) {
    // A hidden name is the store's own: a message whose save was cut short before it got its
    // name, never one the user sent.
    if (!ref.name.empty() && ref.name[0] != '.') refs->push_back(ref);
  }
  for (const BQuery::Unreadable& file : query.UnreadableFiles())
    unreadable->emplace_back(MessageName(file.path), file.error);
  return B_OK;
}

int32 CountFlagged(const BDirectory* mailDir) {
  std::vector<entry_ref> refs;
  std::vector<std::pair<std::string, status_t>> unreadable;
  if (QueryFlagged(mailDir, &refs, &unreadable) != B_OK) return 0;
  return static_cast<int32>(refs.size() + unreadable.size());
}
