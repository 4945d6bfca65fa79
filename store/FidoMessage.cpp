#include "store/FidoMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/Application.h"
#include "app/Message.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Node.h"
#include "store/AreaDirectory.h"
#include "store/AttrBatch.h"
#include "store/AttrFields.h"
#include "store/AttrNames.h"
#include "store/IndexedAttrs.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"
#include "store/PendingFile.h"
#include "store/SafeName.h"
#include "store/SameMessage.h"
#include "store/Utf8.h"

namespace {

constexpr uint32 kMessageChanged = 'mchg';
constexpr uint32 kMessageDeleted = 'mdel';

// The stored type: "text/Fido-msg" and its NUL.
constexpr size_t kTypeBytes = 14;
// Reading the type takes a few bytes more, so a longer type is told apart from ours.
constexpr size_t kTypeReadBytes = 20;

// Legacy flag attributes that nothing writes any more; loading folds them into the flags.
const char* const kLegacyNew = "Fido:New";
const char* const kLegacyUnanswered = "Fido:Unanswered";

bool HasMessageType(const BNode& node) {
  char type[kTypeReadBytes];
  const ssize_t length = node.ReadAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, type, sizeof type);
  return length == static_cast<ssize_t>(kTypeBytes) &&
         std::memcmp(type, FIDO_MSG_TYPE, kTypeBytes) == 0;
}

// An attribute that holds exactly a two-byte value ("A" and its NUL, or a legacy marker).
bool HasTwoByteAttr(const BNode& node, const char* name) {
  char value[8];
  return node.ReadAttr(name, B_ANY_TYPE, 0, value, sizeof value) == 2;
}

// Reads a text attribute into a field, keeping at most `maxChars` characters; a missing
// attribute leaves the field as it was.
void ReadTextAttr(const BNode& node, const char* name, char* field, size_t fieldSize,
                  size_t maxChars) {
  char value[FidoMessage::kWholeIdFieldSize];
  const size_t readSize = fieldSize < sizeof value ? fieldSize : sizeof value;
  const ssize_t length = node.ReadAttr(name, B_STRING_TYPE, 0, value, readSize);
  if (length < 0) return;
  // Bytes that an outside tool wrote in some 8-bit set: the record holds UTF-8 all the same.
  CopyUtf8Field(field, fieldSize, value, strnlen(value, static_cast<size_t>(length)), maxChars);
}

// Keeps the first failure of a series of writes.
struct WriteStatus {
  status_t status = B_OK;
  void Note(status_t result) {
    if (status == B_OK) status = result;
  }
  void Note(ssize_t result, size_t expected) {
    if (status != B_OK) return;
    if (result < 0) {
      status = static_cast<status_t>(result);
    } else if (static_cast<size_t>(result) != expected) {
      status = B_IO_ERROR;
    }
  }
};

void WriteFlagsAttr(BNode& node, uint16 flags, WriteStatus* result) {
  const uint8 bytes[2] = {static_cast<uint8>(flags & 0xFF), static_cast<uint8>(flags >> 8)};
  result->Note(node.WriteAttr(FLAGS, B_INT16_TYPE, 0, bytes, sizeof bytes), sizeof bytes);
}

void WriteExportAttr(BNode& node, WriteStatus* result) {
  result->Note(node.WriteAttr(FLAGEXPORT, B_STRING_TYPE, 0, "A", 2), 2);
}

uint16 ReadFlagsAttr(const BNode& node) {
  uint8 bytes[2];
  if (node.ReadAttr(FLAGS, B_INT16_TYPE, 0, bytes, sizeof bytes) != sizeof bytes) return 0;
  return static_cast<uint16>(bytes[0] | (bytes[1] << 8));
}

// The name of the directory a reference lies in.
std::string ParentName(const entry_ref& ref) {
  const std::string& path = ref.directoryPath;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FitsField(const std::string& name, size_t maxChars) {
  return name.size() <= kMaxStoreNameBytes && Utf8CharCount(name.data(), name.size()) <= maxChars;
}

// A notice names one message and says what became of it last; one still waiting in a window's
// queue for the same message is replaced by the newer, so a window that is busy while a whole
// import is saved holds one notice per message, not one per write.
void AddNotice(BMessage* message, const entry_ref* ref, const char* area, const char* msgId) {
  if (ref != nullptr) message->AddRef("refs", ref);
  message->AddString("Area", area);
  message->AddString("MsgID", msgId);
  std::string key = "store notice";
  key.push_back('\0');
  key.append(area);
  key.push_back('\0');
  key.append(msgId);
  message->SetMergeKey(std::move(key));
}

void PostToWindows(const BMessage* message) {
  // Savers run on threads of their own, which may still save while the application goes.
  BApplication::PostToAllWindows(*message);
}

// Tells the catalog that the file named `fileName` of the area `areaField` names changed or went.
void NoteToCatalog(const char* areaField, const char* fileName) {
  std::string areaName;
  if (StoreFileName(areaField, FidoMessage::kAreaChars, &areaName) == B_OK)
    MailCatalog::NoteFile(areaName.c_str(), fileName);
}

// A body block of `length` text bytes and the two NULs every body ends in, filled from `text`
// unless that is nullptr; nullptr when there is no memory.
char* NewBodyBlock(const char* text, size_t length) {
  auto* block = static_cast<char*>(std::malloc(length + 2));
  if (block == nullptr) return nullptr;
  if (text != nullptr && length > 0) std::memcpy(block, text, length);
  block[length] = '\0';
  block[length + 1] = '\0';
  return block;
}

void PrintTime(const char* label, time_t when) {
  char text[64];
  // The classic 24-character calendar text and its line feed.
  if (ctime_r(&when, text) == nullptr) std::snprintf(text, sizeof text, "?\n");
  std::printf("\t%s\t%s", label, text);
}

}  // namespace

FidoMessage::~FidoMessage() {
  std::free(buffer);
}

FidoMessage::FidoMessage(const FidoMessage& other) {
  ClearFields();
  CopyFrom(other);
}

FidoMessage& FidoMessage::operator=(const FidoMessage& other) {
  CopyFrom(other);
  return *this;
}

FidoMessage::FidoMessage(FidoMessage&& other) noexcept {
  CopyHeaderFrom(other);
  body = other.body;
  buffer = other.buffer;
  other.ClearFields();
}

FidoMessage& FidoMessage::operator=(FidoMessage&& other) noexcept {
  if (this != &other) {
    std::free(buffer);
    CopyHeaderFrom(other);
    body = other.body;
    buffer = other.buffer;
    other.ClearFields();
  }
  return *this;
}

void FidoMessage::ClearFields() {
  std::memset(from, 0, sizeof from);
  fromAddr = FidoAddr();
  std::memset(to, 0, sizeof to);
  toAddr = FidoAddr();
  std::memset(subject, 0, sizeof subject);
  std::memset(area, 0, sizeof area);
  std::memset(msgId, 0, sizeof msgId);
  std::memset(reply, 0, sizeof reply);
  std::memset(charSet, 0, sizeof charSet);
  std::memset(wholeMsgId, 0, sizeof wholeMsgId);
  body = nullptr;
  buffer = nullptr;
  written = 0;
  changed = 0;
  flags = 0;
}

void FidoMessage::Clear() {
  std::free(buffer);
  ClearFields();
}

status_t FidoMessage::SetBody(const char* text, size_t length) {
  if (text == nullptr && length > 0) return B_BAD_VALUE;
  char* block = NewBodyBlock(text, length);
  if (block == nullptr) return B_NO_MEMORY;
  // The old block goes only now: `text` may point into it.
  std::free(buffer);
  buffer = block;
  body = block;
  return B_OK;
}

void FidoMessage::CopyFrom(const FidoMessage& other) {
  if (this == &other) return;
  char* copiedBody =
      other.body != nullptr ? NewBodyBlock(other.body, std::strlen(other.body)) : nullptr;
  std::free(buffer);
  CopyHeaderFrom(other);
  buffer = copiedBody;
  body = copiedBody;
}

void FidoMessage::CopyHeaderFrom(const FidoMessage& other) {
  std::memcpy(from, other.from, sizeof from);
  fromAddr = other.fromAddr;
  std::memcpy(to, other.to, sizeof to);
  toAddr = other.toAddr;
  std::memcpy(subject, other.subject, sizeof subject);
  std::memcpy(area, other.area, sizeof area);
  std::memcpy(msgId, other.msgId, sizeof msgId);
  std::memcpy(reply, other.reply, sizeof reply);
  std::memcpy(charSet, other.charSet, sizeof charSet);
  std::memcpy(wholeMsgId, other.wholeMsgId, sizeof wholeMsgId);
  written = other.written;
  changed = other.changed;
  flags = other.flags;
}

BEntry* FidoMessage::GetEntry() const {
  std::string areaName, fileName;
  if (StoreFileName(area, kAreaChars, &areaName) != B_OK) return nullptr;
  if (StoreFileName(msgId, kMsgIdChars, &fileName) != B_OK) return nullptr;
  BDirectory* areaDir = nullptr;
  if (UseAreaDirectory(areaName.c_str(), false, &areaDir, nullptr) != B_OK) return nullptr;
  auto* entry = new BEntry(areaDir, fileName.c_str());
  if (entry->InitCheck() != B_OK || !entry->Exists()) {
    delete entry;
    return nullptr;
  }
  return entry;
}

status_t FidoMessage::Save(WriteBack writeBack, TakenName takenName) {
  // Names are checked before anything is created, so a refused name leaves no trace.
  std::string areaName, fileName;
  status_t status = StoreFileName(area, kAreaChars, &areaName);
  if (status != B_OK) return status;
  if (msgId[0] != '\0') {
    status = StoreFileName(msgId, kMsgIdChars, &fileName);
    if (status != B_OK) return status;
  }

  BDirectory* areaDir = nullptr;
  node_ref dirNode;
  status = UseAreaDirectory(areaName.c_str(), true, &areaDir, &dirNode);
  if (status != B_OK) return status;
  // The record names the file it gets, so later look-ups and notifications agree with it.
  CopyTextField(area, sizeof area, areaName.c_str(), kAreaChars);
  if (fileName.empty()) {
    // A message the store names itself carries that name as its MSGID, whatever the record
    // held of another one.
    wholeMsgId[0] = '\0';
    const uint32 serial = TakeSerial();
    std::snprintf(msgId, sizeof msgId, "%d:%d\\%d.%d %08lX", fromAddr.zone, fromAddr.net,
                  fromAddr.node, fromAddr.point, static_cast<unsigned long>(serial));
    fileName = msgId;
  } else {
    CopyTextField(msgId, sizeof msgId, fileName.c_str(), kMsgIdChars);
  }

  auto reportDupe = [this] {
    std::printf("Dupe: Area %s, MsgID %s\n", area, msgId);
    std::fflush(stdout);
  };
  // The file gets its name only when it is complete with its data, attributes and time, so
  // nobody ever sees half a message or a file without its type. Naming it fails when the name
  // is taken, which is how a duplicate shows: a look at the name beforehand would cost a
  // search of a large area directory for every message saved, to spare the rare duplicate
  // the writing of a file that nobody sees.
  PendingFile pending(areaDir, &dirNode);
  status = pending.Create();
  if (status != B_OK) {
    reportDupe();
    return status;
  }
  status = WriteMessageFile(pending.File());
  if (status != B_OK) return status;  // nothing was named; the pending file goes
  // Only a start: a file system that cannot write early loses nothing, the sync still comes.
  if (writeBack == WriteBack::kStartNow) pending.File()->StartWriteBack();
  // Imported messages carry no indexed attribute; asking the index for each would cost as
  // much as writing it.
  status = NameNew(&pending, fileName);
  if (status == B_FILE_EXISTS && takenName == TakenName::kCompareContent) {
    status = NameBesideSameId(&pending, areaDir, dirNode, &fileName);
  }
  if (status != B_OK) {
    reportDupe();
    return status;
  }

  // The reference comes from the open area directory, which costs no look-up by path.
  BMessage changed(kMessageChanged);
  const entry_ref ref(dirNode.device, dirNode.node, fileName.c_str(), areaDir->Path());
  AddNotice(&changed, &ref, area, msgId);
  PostToWindows(&changed);
  MailCatalog::NoteFile(areaName.c_str(), fileName.c_str());
  return B_OK;
}

status_t FidoMessage::NameNew(PendingFile* pending, const std::string& fileName) const {
  // Imported messages carry no indexed attribute; asking the index for each would cost as
  // much as writing it.
  return MessageAttrsIndexed((flags & MSGF_EXPORT) != 0) ? pending->Name(fileName.c_str(), false)
                                                         : pending->NameUnindexed(fileName.c_str());
}

status_t FidoMessage::NameBesideSameId(PendingFile* pending, const BDirectory* areaDir,
                                       const node_ref& dirNode, std::string* fileName) {
  const std::string first = *fileName;
  std::string taken = first;
  for (int n = 2; n <= kMaxSameIdMessages; ++n) {
    // Only a name that is taken costs a look at what holds it; that is rare.
    FidoMessage stored;
    const entry_ref ref(dirNode.device, dirNode.node, taken.c_str(), areaDir->Path());
    if (stored.Load(ref) == B_OK && SameMessage(*this, stored)) {
      CopyTextField(msgId, sizeof msgId, taken.c_str(), kMsgIdChars);
      return B_FILE_EXISTS;
    }
    taken = SiblingName(first, n, kMsgIdChars);
    const status_t status = NameNew(pending, taken);
    if (status == B_OK) {
      CopyTextField(msgId, sizeof msgId, taken.c_str(), kMsgIdChars);
      *fileName = taken;
      std::printf("Same MSGID, another message: Area %s, MsgID %s, stored as %s\n", area,
                  first.c_str(), taken.c_str());
      std::fflush(stdout);
      return B_OK;
    }
    if (status != B_FILE_EXISTS) return status;
  }
  return B_FILE_EXISTS;
}

status_t FidoMessage::WriteMessageFile(BFile* file) const {
  WriteStatus result;
  if (body != nullptr) {
    const size_t length = std::strlen(body);
    size_t done = 0;
    while (done < length && result.status == B_OK) {
      const ssize_t written = file->Write(body + done, length - done);
      if (written <= 0) {
        result.status = written < 0 ? static_cast<status_t>(written) : B_IO_ERROR;
      } else {
        done += static_cast<size_t>(written);
      }
    }
  }
  if (result.status != B_OK) return result.status;

  file->BeginAttrBatch();
  result.Note(file->WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, FIDO_MSG_TYPE, kTypeBytes),
              kTypeBytes);
  result.Note(WriteTextAttr(*file, FROM, from, sizeof from, kNameChars));
  result.Note(WriteAddrAttr(*file, FROMFIDO, fromAddr));
  result.Note(WriteTextAttr(*file, TO, to, sizeof to, kNameChars));
  result.Note(WriteAddrAttr(*file, TOFIDO, toAddr));
  result.Note(WriteTextAttr(*file, SUBJECT, subject, sizeof subject, kSubjectChars));
  if (reply[0] != '\0') {
    result.Note(WriteTextAttr(*file, REPLY, reply, sizeof reply, kReplyChars));
  }
  WriteFlagsAttr(*file, flags, &result);
  if (flags & MSGF_EXPORT) WriteExportAttr(*file, &result);
  if (charSet[0] != '\0') {
    result.Note(WriteTextAttr(*file, MSGCHARSET, charSet, sizeof charSet, kCharSetChars));
  }
  // Also when it is the file name: a numbered or cut name does not give it back.
  if (wholeMsgId[0] != '\0') {
    result.Note(WriteTextAttr(*file, MSGIDWHOLE, wholeMsgId, sizeof wholeMsgId, kWholeIdChars));
  }
  const status_t batch = file->EndAttrBatch();
  if (result.status == B_OK) result.status = batch;
  if (result.status != B_OK) return result.status;
  // Set before the file is visible: the same result as setting it after closing, without a
  // moment in which the file shows the time of saving.
  return file->SetModificationTime(written);
}

status_t FidoMessage::Update() {
  BEntry* entry = GetEntry();
  if (entry == nullptr) return Save();
  const std::string fileName = entry->Name();
  // The record names the file it rewrites, as after Save.
  std::string areaName;
  if (StoreFileName(area, kAreaChars, &areaName) == B_OK) {
    CopyTextField(area, sizeof area, areaName.c_str(), kAreaChars);
  }
  CopyTextField(msgId, sizeof msgId, fileName.c_str(), kMsgIdChars);
  BDirectory areaDir;
  status_t status = entry->GetParent(&areaDir);
  delete entry;
  if (status != B_OK) return status;

  // Written complete beside the old file and renamed over it, so the name always holds one whole
  // message and a failure leaves the old one.
  PendingFile pending(&areaDir);
  status = pending.Create();
  if (status != B_OK) return status;
  status = WriteMessageFile(pending.File());
  if (status != B_OK) return status;
  status = pending.Name(fileName.c_str(), true);
  if (status != B_OK) return status;
  const BEntry replaced(&areaDir, fileName.c_str());
  BMessage changed(kMessageChanged);
  Broadcast(&changed, &replaced);
  NoteToCatalog(area, fileName.c_str());
  return B_OK;
}

namespace {

// Writes `flags` (and the export attribute the query looks for) in one batch; the first write
// or index failure is returned. With `keepFile`, the bits outside `mask` are those the file
// holds now instead of those given.
status_t StoreFlags(BNode& node, uint16* flags, bool keepFile, uint16 mask) {
  node.BeginAttrBatch();
  if (keepFile) {
    uint16 current = ReadFlagsAttr(node);
    if (HasTwoByteAttr(node, FLAGEXPORT)) current |= MSGF_EXPORT;
    *flags = static_cast<uint16>(current & ~mask);
  }
  WriteStatus written;
  if (*flags != 0) {
    WriteFlagsAttr(node, *flags, &written);
  } else {
    written.Note(node.RemoveAttr(FLAGS));
  }
  if (*flags & MSGF_EXPORT) {
    WriteExportAttr(node, &written);
  } else {
    written.Note(node.RemoveAttr(FLAGEXPORT));
  }
  written.Note(node.EndAttrBatch());
  written.Note(node.IndexStatus());
  return written.status;
}

}  // namespace

status_t FidoMessage::UpdateFlags() const {
  BEntry* entry = GetEntry();
  if (entry == nullptr) return B_FILE_NOT_FOUND;
  BNode node(entry);
  status_t status = node.InitCheck();
  if (status == B_OK) {
    // Both flag attributes reach the file in one write, before anyone hears of the change; a
    // write or index update that fails is the caller's to hear of.
    uint16 written = flags;
    status = StoreFlags(node, &written, false, 0);
    BMessage changed(kMessageChanged);
    Broadcast(&changed, entry);
    NoteToCatalog(area, entry->Name());
  }
  delete entry;
  return status;
}

status_t FidoMessage::ClearFlags(uint16 mask) {
  BEntry* entry = GetEntry();
  if (entry == nullptr) return B_FILE_NOT_FOUND;
  BNode node(entry);
  status_t status = node.InitCheck();
  if (status == B_OK) {
    status = StoreFlags(node, &flags, true, mask);
    BMessage changed(kMessageChanged);
    Broadcast(&changed, entry);
    NoteToCatalog(area, entry->Name());
  }
  delete entry;
  return status;
}

status_t FidoMessage::Delete() {
  BEntry* entry = GetEntry();
  if (entry == nullptr) return B_FILE_NOT_FOUND;
  // The reference is taken while the file is still there to be described.
  entry_ref ref;
  const bool haveRef = entry->GetRef(&ref) == B_OK;
  const std::string removedName = entry->Name();
  const status_t status = entry->Remove();
  delete entry;
  // A file that stays (a folder the user may not write) is still the message: nothing is
  // announced and the record keeps it.
  if (status != B_OK) return status;
  BMessage deleted(kMessageDeleted);
  AddNotice(&deleted, haveRef ? &ref : nullptr, area, msgId);
  PostToWindows(&deleted);
  NoteToCatalog(area, removedName.c_str());
  Clear();
  return B_OK;
}

void FidoMessage::Broadcast(BMessage* message, const BEntry* entry) const {
  if (message == nullptr) return;
  entry_ref ref;
  const bool haveRef = entry != nullptr && entry->GetRef(&ref) == B_OK;
  AddNotice(message, haveRef ? &ref : nullptr, area, msgId);
  PostToWindows(message);
}

status_t FidoMessage::Load(const entry_ref& ref) {
  return LoadFile(ref, false);
}

status_t FidoMessage::LoadWhole(const entry_ref& ref) {
  return LoadFile(ref, true);
}

status_t FidoMessage::LoadFile(const entry_ref& ref, bool wholeRecord) {
  BFile file(&ref, B_READ_ONLY);
  status_t status = file.InitCheck();
  if (status != B_OK) return status;
  if (!HasMessageType(file)) return B_BAD_TYPE;
  if (!FitsField(ref.name, kMsgIdChars) || !FitsField(ParentName(ref), kAreaChars)) {
    return B_NAME_TOO_LONG;
  }
  off_t fileSize = 0;
  status = file.GetSize(&fileSize);
  if (status != B_OK) return status;
  if (fileSize > kMaxTextBytes) return B_BAD_TYPE;

  Clear();
  // The header comes from the node already open, which is the same file; its look at the
  // file's status gives the size of the text too.
  off_t size = 0;
  status = ReadHeader(&file, ref, &size, wholeRecord);
  if (status != B_OK) return status;
  // The file may have grown since it was measured; the text never passes the bound.
  if (size > kMaxTextBytes) size = kMaxTextBytes;
  char* block = NewBodyBlock(nullptr, static_cast<size_t>(size));
  if (block == nullptr) return B_NO_MEMORY;
  buffer = block;
  body = block;
  // Read errors are not reported: what was read is the text.
  off_t done = 0;
  while (done < size) {
    const ssize_t got = file.ReadAt(done, block + done, static_cast<size_t>(size - done));
    if (got <= 0) {
      block[done] = '\0';
      break;
    }
    done += got;
  }
  return B_OK;
}

namespace {

// A message file opened straight by the reference's path, the last component not followed: a
// list reads thousands of headers, and this spares each one a look at its directory first.
class HeaderNode : public BNode {
 public:
  bool OpenLeaf(const entry_ref& ref) {
    if (!ref.IsValid() || ref.directoryPath[0] != '/' || ref.name.find('/') != std::string::npos ||
        ref.name == "." || ref.name == "..")
      return false;
    std::string path =
        ref.directoryPath == "/" ? "/" + ref.name : ref.directoryPath + "/" + ref.name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    return AdoptFd(fd, std::move(path)) == B_OK;
  }
};

}  // namespace

status_t FidoMessage::LoadHeader(const entry_ref& ref) {
  // Anything out of the ordinary (a link, no read permission, a missing file) takes the
  // general way, which tells those cases apart.
  HeaderNode leaf;
  BNode general;
  BNode* node = &leaf;
  if (!leaf.OpenLeaf(ref)) {
    general.SetTo(&ref);
    const status_t status = general.InitCheck();
    if (status != B_OK) return status;
    node = &general;
  }
  if (!HasMessageType(*node)) return B_BAD_TYPE;
  if (!FitsField(ref.name, kMsgIdChars) || !FitsField(ParentName(ref), kAreaChars)) {
    return B_NAME_TOO_LONG;
  }
  return ReadHeader(node, ref);
}

status_t FidoMessage::ReadHeader(BNode* node, const entry_ref& ref, off_t* size, bool wholeRecord) {
  {
    // The attributes are read in one piece and written back (old flags folded in) at most once,
    // before the file's status is taken below.
    const AttrBatch batch(node);
    if (wholeRecord) {
      // Every field below comes from this one read of the record.
      attr_info info;
      const status_t record = node->GetAttrInfo(FLAGS, &info);
      if (record != B_OK && record != B_ENTRY_NOT_FOUND) return record;
    }
    ReadTextAttr(*node, FROM, from, sizeof from, kNameChars);
    ReadAddrAttr(*node, FROMFIDO, &fromAddr);
    ReadTextAttr(*node, TO, to, sizeof to, kNameChars);
    ReadAddrAttr(*node, TOFIDO, &toAddr);
    ReadTextAttr(*node, SUBJECT, subject, sizeof subject, kSubjectChars);
    ReadTextAttr(*node, REPLY, reply, sizeof reply, kReplyChars);
    ReadTextAttr(*node, MSGCHARSET, charSet, sizeof charSet, kCharSetChars);
    wholeMsgId[0] = '\0';
    ReadTextAttr(*node, MSGIDWHOLE, wholeMsgId, sizeof wholeMsgId, kWholeIdChars);

    flags = ReadFlagsAttr(*node);
    if (HasTwoByteAttr(*node, FLAGEXPORT)) flags |= MSGF_EXPORT;
    WriteStatus ignored;
    if (HasTwoByteAttr(*node, kLegacyNew)) {
      flags |= MSGF_NEW;
      node->RemoveAttr(kLegacyNew);
      WriteFlagsAttr(*node, flags, &ignored);
    }
    if (HasTwoByteAttr(*node, kLegacyUnanswered)) {
      flags |= MSGF_UNANSWERED;
      node->RemoveAttr(kLegacyUnanswered);
      WriteFlagsAttr(*node, flags, &ignored);
    }
  }

  struct stat st;
  if (node->GetStat(&st) == B_OK) {
    written = st.st_mtime;
    changed = st.st_ctime;
    if (size != nullptr) *size = st.st_size;
  }
  CopyTextField(msgId, sizeof msgId, ref.name.c_str(), kMsgIdChars);
  // Stored before the whole MSGID was kept, or named by the store: the name is the MSGID.
  if (wholeMsgId[0] == '\0') {
    CopyTextField(wholeMsgId, sizeof wholeMsgId, FirstOfSameId(ref.name).c_str(), kWholeIdChars);
  }
  const std::string areaName = ParentName(ref);
  CopyTextField(area, sizeof area, areaName.c_str(), kAreaChars);
  return B_OK;
}

status_t FidoMessage::RefForName(const char* areaName, const char* id, entry_ref* ref) {
  CopyTextField(area, sizeof area, areaName, kAreaChars);
  CopyTextField(msgId, sizeof msgId, id, kMsgIdChars);
  BEntry* entry = GetEntry();
  if (entry == nullptr) return B_ENTRY_NOT_FOUND;
  const status_t status = entry->GetRef(ref);
  delete entry;
  return status;
}

status_t FidoMessage::Load(const char* areaName, const char* id) {
  entry_ref ref;
  const status_t status = RefForName(areaName, id, &ref);
  return status == B_OK ? Load(ref) : status;
}

status_t FidoMessage::LoadHeader(const char* areaName, const char* id) {
  entry_ref ref;
  const status_t status = RefForName(areaName, id, &ref);
  return status == B_OK ? LoadHeader(ref) : status;
}

void FidoMessage::PrintToStream() const {
  const FidoAddr::Text toText = toAddr.ToText();
  const FidoAddr::Text fromText = fromAddr.ToText();
  std::printf("Fido-message '%s'\n\tArea\t'%s'\n\tTo\t'%s' (%s)\n", msgId, area, to,
              toText.c_str());
  std::printf("\tFrom\t'%s' (%s)\n\tAbout\t'%s'\n", from, fromText.c_str(), subject);
  PrintTime("Written", written);
  PrintTime("Changed", changed);
  std::printf("\tFlags\t%s%s%s\n", (flags & MSGF_NEW) ? "ISNEW " : "",
              (flags & MSGF_EXPORT) ? "EXPORT " : "",
              (flags & MSGF_UNANSWERED) ? "UNANSWERED " : "");
}
