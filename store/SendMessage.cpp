#include "store/SendMessage.h"

#include <memory>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Node.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/LocalAttach.h"
#include "store/MailStore.h"

namespace {

bool AreaExists(const char* name) {
  FidoArea existing;
  return existing.Load(name) == B_OK;
}

status_t WriteAttach(const FidoMessage& msg, const std::string& path) {
  std::unique_ptr<BEntry> entry(msg.GetEntry());
  if (entry == nullptr) return B_ENTRY_NOT_FOUND;
  BNode node(entry.get());
  const status_t status = node.InitCheck();
  return status == B_OK ? WriteLocalAttach(&node, path.c_str()) : status;
}

// The file and the directory that holds its name reach the disk; without the directory a crash
// could lose the file.
status_t SyncStoredFile(const FidoMessage& msg) {
  std::unique_ptr<BEntry> entry(msg.GetEntry());
  if (entry == nullptr) return B_ENTRY_NOT_FOUND;
  BFile file(entry.get(), B_READ_ONLY);
  status_t status = file.InitCheck();
  if (status == B_OK) status = file.Sync();
  BDirectory parent;
  if (status == B_OK) status = entry->GetParent(&parent);
  if (status == B_OK) status = parent.Sync();
  return status;
}

}  // namespace

status_t SendMessage(FidoMessage* msg, const SendExtras& extras) {
  const bool createsArea = extras.newArea != nullptr && !AreaExists(msg->area);
  const bool attaches = !extras.localAttach.empty();
  const uint16 flags = msg->flags;
  const bool flagLater = (createsArea || attaches) && (flags & MSGF_EXPORT) != 0;
  if (flagLater) msg->flags &= static_cast<uint16>(~MSGF_EXPORT);
  status_t status = msg->Update();
  msg->flags = flags;
  if (status != B_OK) return status;
  if (createsArea) status = extras.newArea->Save();
  if (status == B_OK && attaches) status = WriteAttach(*msg, extras.localAttach);
  if (status == B_OK && flagLater) status = msg->UpdateFlags();
  if (status == B_OK) status = SyncStoredFile(*msg);
  // A new area directory is named in the mail directory, which must reach the disk too.
  if (status == B_OK && createsArea && MailDir != nullptr) status = MailDir->Sync();
  return status;
}
