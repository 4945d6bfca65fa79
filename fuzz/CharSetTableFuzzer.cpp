// Fuzz entry for loading character set tables: the input is a table file, and the loaded table
// then converts the input's own bytes both ways.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "packets/CharSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CharSet set;
  set.SetToTable("FUZZ", text, size);
  const std::string_view bytes(text, size);
  const std::string utf8 = set.ToUtf8(bytes);
  (void)set.FromUtf8(utf8);
  (void)set.FromUtf8(bytes);
  (void)set.Level();
  return 0;
}
