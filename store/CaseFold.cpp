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

std::string FoldedText(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      folded.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                  : static_cast<char>(byte));
      ++at;
      continue;
    }
    size_t bytes = 1;
    const char32_t c = Utf8Decode(text.data() + at, text.size() - at, &bytes);
    if (c == kUtf8Invalid) {
      folded.append(text.substr(at, bytes));
    } else {
      char bytes[kUtf8MaxBytes];
      folded.append(bytes, Utf8Encode(FoldCase(c), bytes));
    }
    at += bytes;
  }
  return folded;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
