// Fuzz entry for decoding the packed attribute record a file carries. Damaged bytes give an
// error and an empty record; a record that decodes encodes to the very same bytes, and edits
// of it keep every other entry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/TypeConstants.h"
#include "fuzz/FuzzSupport.h"
#include "storage/AttrRecord.h"

using fuzz_support::Fail;

namespace {

void CheckBytes(const std::string& bytes) {
  AttrRecord record;
  record.Set("Fuzz:Before", B_INT32_TYPE, "1234");
  if (record.Decode(bytes.data(), bytes.size()) != B_OK) {
    if (!record.IsEmpty()) Fail("a refused record kept entries");
    return;
  }
  if (record.Encode() != bytes) Fail("encoding a decoded record gives other bytes");
  if (record.EncodedSize() != bytes.size()) Fail("the encoded size differs from the bytes");

  // Each entry is found by its name and is the only one of that name.
  const std::vector<AttrRecord::Entry> entries = record.Entries();
  for (const AttrRecord::Entry& entry : entries) {
    const AttrRecord::Entry* found = record.Find(entry.name);
    if (found == nullptr || found->type != entry.type || found->value != entry.value)
      Fail("an entry is not found as it was decoded");
  }

  // Replacing the first entry and removing the last keep the others, and what they make
  // decodes again.
  AttrRecord edited = record;
  if (!entries.empty()) {
    edited.Set(entries.front().name, B_STRING_TYPE, std::string("new\0", 4));
    if (!edited.Remove(entries.back().name)) Fail("removing a decoded entry found none");
    if (edited.Remove(entries.back().name)) Fail("an entry was removed twice");
  }
  const std::string encoded = edited.Encode();
  AttrRecord again;
  if (again.Decode(encoded.data(), encoded.size()) != B_OK) Fail("an edited record is refused");
  if (again.Entries().size() != edited.Entries().size()) Fail("an edited record lost entries");
  for (size_t i = 0; i < entries.size(); i++) {
    const AttrRecord::Entry& entry = entries[i];
    const AttrRecord::Entry* found = again.Find(entry.name);
    if (i == 0 && entries.size() > 1) {
      if (found == nullptr || found->type != B_STRING_TYPE) Fail("a replaced entry is lost");
    } else if (i + 1 == entries.size()) {
      if (found != nullptr) Fail("a removed entry came back");
    } else if (found == nullptr || found->value != entry.value || found->type != entry.type) {
      Fail("an edit changed another entry");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckBytes(bytes);
  // Most mutations break the checksum; repaired, they reach the entry parser.
  if (fuzz_support::RepairRecordChecksum(&bytes)) CheckBytes(bytes);
  return 0;
}
