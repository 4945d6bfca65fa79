#include "store/SameMessage.h"

#include <cstring>
#include <string_view>

#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/Utf8.h"

namespace {

// U+FFFD and '#': the mark between a MSGID's file name and the number of a message beside it.
constexpr char kSiblingMark[] = "\xEF\xBF\xBD#";

bool IsLinkLine(std::string_view line) {
  return line.substr(0, 8) == "SEEN-BY:" || line.substr(0, 6) == "\x01PATH:";
}

// Calls `take` with each line of the text that counts for sameness, its LF included.
template <typename Take>
void ForEachCountedLine(const char* body, Take take) {
  const std::string_view text = body != nullptr ? std::string_view(body) : std::string_view();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    if (!IsLinkLine(line)) take(line);
    at = end;
  }
}

std::string CountedText(const FidoMessage& message) {
  std::string text;
  ForEachCountedLine(message.body, [&text](std::string_view line) { text += line; });
  return text;
}

struct Fnv1a {
  uint64 hash = 14695981039346656037ull;
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  }
};

}  // namespace

bool SameMessage(const FidoMessage& a, const FidoMessage& b) {
  return std::strcmp(a.from, b.from) == 0 && std::strcmp(a.to, b.to) == 0 &&
         std::strcmp(a.subject, b.subject) == 0 && a.written == b.written &&
         CountedText(a) == CountedText(b);
}

uint32 MessageContentHash(const FidoMessage& message) {
  Fnv1a fnv;
  // Each field ends in its NUL, so no two field splits give one byte stream.
  for (const char* field : {message.from, message.to, message.subject}) {
    fnv.Add(std::string_view(field, std::strlen(field) + 1));
  }
  const uint64 written = static_cast<uint64>(message.written);
  char time[8];
  for (int i = 0; i < 8; ++i) time[i] = static_cast<char>((written >> (8 * i)) & 0xFF);
  fnv.Add(std::string_view(time, sizeof time));
  ForEachCountedLine(message.body, [&fnv](std::string_view line) { fnv.Add(line); });
  return static_cast<uint32>(fnv.hash ^ (fnv.hash >> 32));
}

std::string SiblingName(const std::string& fileName, int n, size_t maxChars) {
  const std::string tail = std::string(kSiblingMark) + std::to_string(n);
  const size_t tailChars = 2 + std::to_string(n).size();
  const size_t roomChars = maxChars > tailChars ? maxChars - tailChars : 0;
  const size_t roomBytes = kMaxStoreNameBytes - tail.size();
  size_t keep = Utf8PrefixBytes(fileName.data(), fileName.size(), roomChars, roomBytes);
  // A cut never leaves half an escape (U+FFFD and two digits) in front of the mark.
  if (keep < fileName.size()) {
    for (const size_t digits : {size_t{0}, size_t{1}}) {
      if (keep >= 3 + digits && fileName.compare(keep - 3 - digits, 3, "\xEF\xBF\xBD") == 0) {
        keep -= 3 + digits;
        break;
      }
    }
  }
  return fileName.substr(0, keep) + tail;
}

std::string FirstOfSameId(const std::string& fileName) {
  const size_t mark = fileName.rfind(kSiblingMark);
  if (mark == std::string::npos) return fileName;
  for (size_t at = mark + sizeof kSiblingMark - 1; at < fileName.size(); ++at) {
    if (fileName[at] < '0' || fileName[at] > '9') return fileName;
  }
  return fileName.substr(0, mark);
}
