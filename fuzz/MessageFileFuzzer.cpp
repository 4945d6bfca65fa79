// Fuzz entry for loading a stored message whose attribute record (the extended attribute
// "user.mobek.attrs" of its file) holds the fuzz input, header only and whole, as the reader
// does for every message it lists and opens. Whatever the record, the fields come out as
// terminated UTF-8 within their limits and the text is the file's data.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/AttrRecord.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/StorageDefs.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "store/Utf8.h"

using fuzz_support::Fail;

namespace {

constexpr char kText[] = "Hello\r\r--- \r * Origin: here (2:5020/1.7)\r";

struct MessageFile {
  std::string path;
  entry_ref ref;
};

const MessageFile& File() {
  static const MessageFile file = [] {
    MessageFile made;
    const std::string area = fuzz_support::ScratchDir() + "/FIDO.TEST";
    if (::mkdir(area.c_str(), 0700) != 0) Fail("cannot make the area directory");
    made.path = area + "/2_5020_1_7-1";
    if (!fuzz_support::WriteFile(made.path, kText)) Fail("cannot write the message file");
    BNode node(made.path.c_str());
    const size_t typeLength = std::strlen(FIDO_MSG_TYPE) + 1;
    if (node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, FIDO_MSG_TYPE, typeLength) !=
        static_cast<ssize_t>(typeLength))
      Fail("cannot give the message file its type");
    BEntry entry(made.path.c_str());
    if (entry.GetRef(&made.ref) != B_OK) Fail("no reference to the message file");
    return made;
  }();
  return file;
}

void CheckField(const char* field, size_t fieldSize, size_t maxChars, const char* what) {
  const void* end = std::memchr(field, '\0', fieldSize);
  if (end == nullptr) Fail(what);
  const size_t length = static_cast<const char*>(end) - field;
  if (!IsValidUtf8(field, length) || Utf8CharCount(field, length) > maxChars) Fail(what);
}

void CheckFields(const FidoMessage& message) {
  CheckField(message.from, sizeof message.from, FidoMessage::kNameChars, "from is not sound");
  CheckField(message.to, sizeof message.to, FidoMessage::kNameChars, "to is not sound");
  CheckField(message.subject, sizeof message.subject, FidoMessage::kSubjectChars,
             "the subject is not sound");
  CheckField(message.reply, sizeof message.reply, FidoMessage::kReplyChars,
             "the reply id is not sound");
  CheckField(message.wholeMsgId, sizeof message.wholeMsgId, FidoMessage::kWholeIdChars,
             "the whole MSGID is not sound");
  if (message.wholeMsgId[0] == '\0') Fail("a stored message has no MSGID");
}

void CheckRecord(const std::string& bytes) {
  const MessageFile& file = File();
  if (::setxattr(file.path.c_str(), AttrRecord::kXattrName, bytes.data(), bytes.size(), 0) != 0)
    return;

  FidoMessage header;
  if (header.LoadHeader(file.ref) == B_OK) CheckFields(header);

  // Loading may have folded old flag markers into the record; start from the input again.
  if (::setxattr(file.path.c_str(), AttrRecord::kXattrName, bytes.data(), bytes.size(), 0) != 0)
    return;
  FidoMessage whole;
  if (whole.Load(file.ref) != B_OK) return;
  CheckFields(whole);
  if (whole.body == nullptr || std::strcmp(whole.body, kText) != 0)
    Fail("the text is not the file's data");
  // The header read whole agrees with the header read alone.
  if (std::strcmp(whole.from, header.from) != 0 || std::strcmp(whole.to, header.to) != 0 ||
      std::strcmp(whole.subject, header.subject) != 0 || whole.flags != header.flags ||
      std::memcmp(&whole.fromAddr, &header.fromAddr, sizeof whole.fromAddr) != 0)
    Fail("loading whole and loading the header disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRecord(bytes);
  if (fuzz_support::RepairRecordChecksum(&bytes)) CheckRecord(bytes);
  return 0;
}
