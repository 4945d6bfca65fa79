// Fuzz entry for the attributes of a file whose packed attribute record (its extended
// attribute "user.mobek.attrs") holds the fuzz input, read and written through BNode as the
// programs do. Nothing may crash; a damaged record makes reads and writes fail without
// changing it; on a sound one a write keeps every other attribute.

#include <sys/xattr.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/TypeConstants.h"
#include "fuzz/FuzzSupport.h"
#include "storage/AttrRecord.h"
#include "storage/Node.h"
#include "storage/StorageDefs.h"

using fuzz_support::Fail;

namespace {

const std::string& FilePath() {
  static const std::string path = [] {
    const std::string file = fuzz_support::ScratchDir() + "/message";
    if (!fuzz_support::WriteFile(file, "text\r")) Fail("cannot write the scratch file");
    return file;
  }();
  return path;
}

std::string RecordOnFile(const std::string& path) {
  std::vector<char> buffer(AttrRecord::kMaxRecordSize);
  const ssize_t size =
      ::getxattr(path.c_str(), AttrRecord::kXattrName, buffer.data(), buffer.size());
  return size < 0 ? std::string() : std::string(buffer.data(), static_cast<size_t>(size));
}

// Reads every attribute the node lists; gives the names, or an error.
status_t ReadEveryAttr(BNode* node, std::vector<std::string>* names) {
  char name[B_ATTR_NAME_LENGTH];
  status_t status;
  while ((status = node->GetNextAttrName(name)) == B_OK) {
    if (std::strlen(name) >= static_cast<size_t>(B_ATTR_NAME_LENGTH))
      Fail("a listed name overran its buffer");
    names->emplace_back(name);
    attr_info info;
    if (node->GetAttrInfo(name, &info) != B_OK) Fail("a listed attribute has no info");
    std::vector<char> value(static_cast<size_t>(info.size) + 1);
    if (node->ReadAttr(name, info.type, 0, value.data(), value.size()) != info.size)
      Fail("an attribute reads other than its size");
    // A short buffer gets the start of the value.
    if (info.size > 0 && node->ReadAttr(name, info.type, 0, value.data(), 1) != 1)
      Fail("a read into a short buffer is not cut to it");
  }
  return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

void CheckRecord(const std::string& bytes) {
  const std::string& path = FilePath();
  ::removexattr(path.c_str(), AttrRecord::kXattrName);
  // Values too big for the file system's attribute space cannot be put on a file at all.
  if (::setxattr(path.c_str(), AttrRecord::kXattrName, bytes.data(), bytes.size(), 0) != 0) return;
  AttrRecord expected;
  const bool sound = expected.Decode(bytes.data(), bytes.size()) == B_OK;

  BNode node(path.c_str());
  if (node.InitCheck() != B_OK) Fail("cannot open the scratch file");
  std::vector<std::string> names;
  const status_t listed = ReadEveryAttr(&node, &names);
  if (sound != (listed == B_OK)) Fail("listing disagrees with the record's soundness");
  if (sound && names.size() != expected.Entries().size()) Fail("listing lost or added names");

  const int32 added = 0x4d424b21;
  const ssize_t wrote = node.WriteAttr("Fuzz:Added", B_INT32_TYPE, 0, &added, sizeof added);
  if (!sound) {
    if (wrote != B_BAD_DATA) Fail("a write onto a damaged record did not fail with B_BAD_DATA");
    if (node.RemoveAttr("Fuzz:Added") != B_BAD_DATA) Fail("a removal on a damaged record passed");
    if (RecordOnFile(path) != bytes) Fail("a damaged record was changed");
    return;
  }
  if (wrote != static_cast<ssize_t>(sizeof added)) {
    // Only a record with no room left may refuse the write.
    if (expected.EncodedSize() + AttrRecord::kEntryHeaderSize + 10 + sizeof added <=
        AttrRecord::kMaxRecordSize)
      Fail("a write onto a sound record failed");
    return;
  }
  expected.Set("Fuzz:Added", B_INT32_TYPE,
               std::string_view(reinterpret_cast<const char*>(&added), 4));

  // A fresh node sees the old attributes unchanged and the new one.
  BNode again(path.c_str());
  for (const AttrRecord::Entry& entry : expected.Entries()) {
    attr_info info;
    if (again.GetAttrInfo(entry.name.c_str(), &info) != B_OK || info.type != entry.type ||
        info.size != static_cast<off_t>(entry.value.size()))
      Fail("an attribute changed when another was written");
    std::string value(entry.value.size(), '\0');
    if (again.ReadAttr(entry.name.c_str(), entry.type, 0, value.data(), value.size()) !=
            static_cast<ssize_t>(value.size()) ||
        value != entry.value)
      Fail("an attribute's value changed when another was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRecord(bytes);
  if (fuzz_support::RepairRecordChecksum(&bytes)) CheckRecord(bytes);
  return 0;
}
