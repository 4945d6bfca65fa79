#include "store/FidoArea.h"

#include <cstring>
#include <string>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "store/AttrBatch.h"
#include "store/AttrFields.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/SafeName.h"
#include "store/Utf8.h"

namespace {

// Room for the longest text attribute an area reads, cut afterwards at its character limit.
constexpr size_t kReadBytes = UTF8_FIELD(FidoArea::kCharSetChars);

void ReadText(const BNode& node, const char* name, char* field, size_t fieldSize, size_t maxChars) {
  char value[kReadBytes];
  const ssize_t length = node.ReadAttr(name, B_STRING_TYPE, 0, value, sizeof value);
  if (length <= 0) return;
  // Whatever an outside tool left there, the record holds UTF-8.
  CopyUtf8Field(field, fieldSize, value, strnlen(value, static_cast<size_t>(length)), maxChars);
}

// The entry of the area directory `name` in MailDir, links not followed.
status_t FindArea(const char* name, BEntry* entry) {
  if (MailDir == nullptr) return B_NO_INIT;
  std::string fileName;
  const status_t status = StoreFileName(name, FidoArea::kNameChars, &fileName);
  if (status != B_OK) return status;
  const status_t found = entry->SetTo(MailDir, fileName.c_str(), false);
  if (found != B_OK) return found;
  return entry->Exists() ? B_OK : B_ENTRY_NOT_FOUND;
}

}  // namespace

void FidoArea::Clear() {
  yourAddr = FidoAddr();
  gatewayAddr = FidoAddr();
  exportAddr = FidoAddr();
  std::memset(yourName, 0, sizeof yourName);
  std::memset(name, 0, sizeof name);
  std::memset(mailingList, 0, sizeof mailingList);
  std::memset(charSet, 0, sizeof charSet);
}

status_t FidoArea::Load(const char* areaName) {
  // The record already holding this area is what lets the importer read an area's settings
  // once per packet rather than once per message.
  if (areaName == nullptr) areaName = "";
  if (std::strcmp(areaName, name) == 0) return B_OK;
  std::string fileName;
  if (StoreFileName(areaName, kNameChars, &fileName) == B_OK && fileName == name) return B_OK;

  BEntry entry;
  const status_t status = FindArea(areaName, &entry);
  if (status != B_OK) return status;
  return Load(entry);
}

status_t FidoArea::Load(const BEntry& entry) {
  if (!entry.IsDirectory()) return B_BAD_TYPE;
  const char* leaf = entry.Name();
  if (leaf == nullptr) return B_BAD_VALUE;
  // A directory name that does not fit the field could not be found again by it.
  const size_t leafBytes = std::strlen(leaf);
  if (leafBytes > kMaxStoreNameBytes || Utf8CharCount(leaf, leafBytes) > kNameChars) {
    return B_NAME_TOO_LONG;
  }
  BNode node(&entry);
  const status_t status = node.InitCheck();
  if (status != B_OK) return status;

  Clear();
  {
    // One batch: the settings are read in one piece, as one Save wrote them.
    const AttrBatch batch(&node);
    ReadAddrAttr(node, GATEWAYFIDO, &gatewayAddr);
    ReadText(node, YOURNAME, yourName, sizeof yourName, kYourNameChars);
    ReadAddrAttr(node, YOURFIDO, &yourAddr);
    ReadAddrAttr(node, EXPORTTO, &exportAddr);
    ReadText(node, MAILINGLIST, mailingList, sizeof mailingList, kMailingListChars);
    ReadText(node, CHARSET, charSet, sizeof charSet, kCharSetChars);
  }
  CopyTextField(name, sizeof name, leaf, kNameChars);
  return B_OK;
}

status_t FidoArea::Load(const entry_ref& ref) {
  BEntry entry(&ref, false);
  const status_t status = entry.InitCheck();
  if (status != B_OK) return status;
  return Load(entry);
}

status_t FidoArea::Save() const {
  BEntry entry;
  status_t status = FindArea(name, &entry);
  if (status != B_OK) return status;
  // Area settings belong on an area directory; a file or a link of that name is left alone.
  if (!entry.IsDirectory()) return B_NOT_A_DIRECTORY;
  BNode node(&entry);
  status = node.InitCheck();
  if (status != B_OK) return status;

  // One batch, so the directory goes from the old settings to the new ones in one write; its
  // removals hold also against values another writer gave the directory meanwhile. The first
  // failure is the result: a write that did not take must not pass for a saved area.
  node.BeginAttrBatch();
  status_t written = B_OK;
  auto note = [&written](status_t result) {
    if (written == B_OK && result != B_OK) written = result;
  };
  for (const char* stale : {EXPORTTO, GATEWAYFIDO, YOURNAME, YOURFIDO, CHARSET, MAILINGLIST}) {
    note(node.RemoveAttr(stale));
  }
  if (!gatewayAddr.IsEmpty()) note(WriteAddrAttr(node, GATEWAYFIDO, gatewayAddr));
  if (mailingList[0] != '\0') {
    note(WriteTextAttr(node, MAILINGLIST, mailingList, sizeof mailingList, kMailingListChars));
  }
  if (charSet[0] != '\0') {
    note(WriteTextAttr(node, CHARSET, charSet, sizeof charSet, kCharSetChars));
  }
  note(WriteAddrAttr(node, YOURFIDO, yourAddr));
  note(WriteTextAttr(node, YOURNAME, yourName, sizeof yourName, kYourNameChars));
  note(WriteAddrAttr(node, EXPORTTO, exportAddr));
  note(node.EndAttrBatch());
  return written;
}
