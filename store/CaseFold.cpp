#include "store/CaseFold.h"

#include <algorithm>
#include <cstring>

#include "store/CaseFoldTable.h"
#include "store/Utf8.h"

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const CaseFoldPair* end = kCaseFoldPairs + kCaseFoldPairCount;
  const CaseFoldPair* found =
      std::lower_bound(kCaseFoldPairs, end, c,
                       [](const CaseFoldPair& pair, char32_t code) { return pair.from < code; });
  return found != end && found->from == c ? found->to : c;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    size_t bytesA = 0, bytesB = 0;
    const char32_t ca = Utf8Decode(a.data(), a.size(), &bytesA);
    const char32_t cb = Utf8Decode(b.data(), b.size(), &bytesB);
    if (ca != kUtf8Invalid && cb != kUtf8Invalid) {
      const char32_t fa = FoldCase(ca), fb = FoldCase(cb);
      if (fa != fb) return fa < fb ? -1 : 1;
    } else {
      // Bytes that are not UTF-8 meet only the same bytes.
      const int bytes = a.substr(0, bytesA).compare(b.substr(0, bytesB));
      if (bytes != 0) return bytes;
    }
    a.remove_prefix(bytesA);
    b.remove_prefix(bytesB);
  }
  return a.empty() ? (b.empty() ? 0 : -1) : 1;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return CompareIgnoringCase(a, b) == 0;
}
