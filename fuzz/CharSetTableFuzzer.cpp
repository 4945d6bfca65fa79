// Fuzz entry for loading character set tables and the equivalents file: the input is a table
// file and an equivalents file at once, and the loaded set then converts the input's own bytes
// both ways, whole and within byte limits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "packets/CharSet.h"

using fuzz_support::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CharSet set;
  set.SetToTable("FUZZ", text, size);
  const std::string_view bytes(text, size);
  const std::string utf8 = set.ToUtf8(bytes);
  (void)set.FromUtf8(utf8);
  (void)set.FromUtf8(bytes);
  (void)set.Level();

  set.SetEquivalents(text, size);
  for (const std::string_view input : {std::string_view(utf8), bytes}) {
    const std::string whole = set.FromUtf8(input);
    for (const size_t limit : {size_t{0}, size_t{35}, size_t{71}, size % 97}) {
      const std::string cut = set.FromUtf8(input, limit);
      if (cut.size() > limit) Fail("a conversion within a byte limit exceeds it");
      if (whole.compare(0, cut.size(), cut) != 0)
        Fail("a cut conversion is no prefix of the whole");
    }
  }
  return 0;
}
