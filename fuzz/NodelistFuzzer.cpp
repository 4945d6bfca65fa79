// Fuzz entry for the nodelist: the input is read as a list (every line, as the compiler reads
// it), as a nodediff of a small fixed list, and as the bytes of an index file. Every entry the
// lines give ends up findable in the index built from them, and index bytes that are no sound
// index read as none instead of crashing a lookup.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nodelist/Nodediff.h"
#include "nodelist/NodelistCompiler.h"
#include "nodelist/NodelistIndex.h"

using fuzz_support::Fail;

namespace {

const char* const kOldList =
    ";A Fuzz "
    "list\r\nZone,2,Z,P,S,-,300\r\nHost,500,N,P,S,-,300\r\n,17,Node,Place,Boss_Node,-,300\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<NodeEntry> entries;
  CompileReport report;
  ReadListText(text, "FUZZ", &entries, &report);
  const std::string bytes = BuildIndexBytes(entries, NodelistSources());
  const std::unique_ptr<NodelistIndex> index = NodelistIndex::FromBytes(bytes);
  if (index == nullptr) Fail("an index just built does not read");
  for (const NodeEntry& entry : entries) {
    NodeEntry found;
    if (!index->Find(entry.address, &found)) Fail("a listed system is not found");
    if (!found.sysop.empty() && index->SysopsStartingWith(found.sysop, 1).empty())
      Fail("a listed sysop is not found by name");
  }

  std::string result, why;
  const std::string diff = std::string(FirstLine(kOldList)) + "\r\n" + text;
  if (ApplyNodediff(kOldList, diff, &result, &why) == B_OK && result.size() > size * 4 + 256)
    Fail("a nodediff grew the list beyond its own lines");

  if (const std::unique_ptr<NodelistIndex> read = NodelistIndex::FromBytes(text)) {
    NodeEntry entry;
    (void)read->Find(FidoAddr{2, 500, 17, 0}, &entry);
    (void)read->SysopsStartingWith("a", 10);
  }
  return 0;
}
