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

bool SameTextIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  size_t leftA = std::strlen(a), leftB = std::strlen(b);
  while (leftA > 0 && leftB > 0) {
    size_t bytesA = 0, bytesB = 0;
    const char32_t ca = Utf8Decode(a, leftA, &bytesA);
    const char32_t cb = Utf8Decode(b, leftB, &bytesB);
    const bool validA = ca != kUtf8Invalid, validB = cb != kUtf8Invalid;
    if (validA && validB) {
      if (FoldCase(ca) != FoldCase(cb)) return false;
    } else if (validA != validB || bytesA != bytesB || std::memcmp(a, b, bytesA) != 0) {
      return false;
    }
    a += bytesA;
    b += bytesB;
    leftA -= bytesA;
    leftB -= bytesB;
  }
  return leftA == 0 && leftB == 0;
}
