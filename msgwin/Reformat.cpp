#include "msgwin/Reformat.h"

#include <cstdlib>
#include <cstring>

#include "app/SupportDefs.h"

namespace {

constexpr char kSoh = 0x01;
constexpr size_t kMinCapacity = 4096;
// Characters on an output line after which the next space breaks it.
constexpr int kWrapColumn = 75;
// Characters on an input line above which its line break is taken as a soft one.
constexpr int kJoinLength = 60;

bool IsContinuation(char byte) {
  return (static_cast<uint8>(byte) & 0xC0) == 0x80;
}

int CharCount(const char* text) {
  int count = 0;
  for (; *text != '\0'; ++text)
    if (!IsContinuation(*text)) ++count;
  return count;
}

// The output text: one block that doubles when it is full, so a body of any length comes out
// whole in one pass.
class Output {
 public:
  explicit Output(size_t capacity)
      : data_(static_cast<char*>(std::malloc(capacity))), capacity_(capacity) {}
  ~Output() { std::free(data_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Valid() const { return data_ != nullptr; }
  bool Put(char byte) {
    if (size_ + 1 >= capacity_ && !Grow(1)) return false;
    data_[size_++] = byte;
    return true;
  }
  bool Put(const char* bytes, size_t length) {
    if (size_ + length >= capacity_ && !Grow(length)) return false;
    std::memcpy(data_ + size_, bytes, length);
    size_ += length;
    return true;
  }
  // Hands the NUL-terminated text to the caller.
  char* Release() {
    data_[size_] = '\0';
    char* text = data_;
    data_ = nullptr;
    return text;
  }

 private:
  bool Grow(size_t more) {
    size_t capacity = capacity_ * 2;
    while (capacity <= size_ + more) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  char* data_;
  size_t capacity_;
  size_t size_ = 0;
};

// The first word of a line: from `n`, spaces skipped, up to the first NUL, space, '>' or ':'
// (the search runs on across line ends). Remembers its last answer, so that a run of lines
// without a stop byte is searched once, not once per line.
class FirstWordFinder {
 public:
  const char* StopAfter(const char* n) {
    if (n >= wordStart_ && n < stop_) return stop_;
    const char* p = n;
    while (*p == ' ') ++p;
    wordStart_ = p;
    while (*p != '\0' && *p != ' ' && *p != '>' && *p != ':') ++p;
    stop_ = p;
    return p;
  }

 private:
  const char* wordStart_ = nullptr;
  const char* stop_ = nullptr;
};

// Skips to the next LF (the one that ends the line `p` is on), or to the NUL.
const char* EndOfLine(const char* p) {
  const char* lf = std::strchr(p, '\n');
  return lf != nullptr ? lf : p + std::strlen(p);
}

}  // namespace

char* Reformat(const char* body, const DisplaySwitches& switches, const char* prefix) {
  if (body == nullptr) return nullptr;
  const size_t length = std::strlen(body);
  Output out(length + length / 5 > kMinCapacity ? length + length / 5 + 1 : kMinCapacity);
  if (!out.Valid()) return nullptr;

  const size_t prefixBytes = prefix != nullptr ? std::strlen(prefix) : 0;
  const int prefixChars = prefix != nullptr ? CharCount(prefix) : 0;
  int column = 1;
  int lineLength = 1;
  FirstWordFinder firstWord;
  const char* p = body;

  auto startLine = [&](bool withPrefix) {
    if (withPrefix && prefix != nullptr) {
      column = prefixChars;
      return out.Put(prefix, prefixBytes);
    }
    column = 0;
    return true;
  };

  while (*p != '\0') {
    char c = *p;
    // Kludge lines. A shown kludge or PATH line goes on through the rules below with the byte
    // after its SOH, which is therefore never taken as a kludge start itself.
    if (c == kSoh) {
      const bool isPath = std::strncmp(p + 1, "PATH:", 5) == 0;
      const bool show = isPath ? switches.path : switches.kludges;
      if (!show) {
        const char* end = EndOfLine(p);
        if (*end == '\0') break;
        p = end + 1;
        continue;
      }
      if (!isPath && !out.Put('@')) return nullptr;
      ++p;
      c = *p;
      if (c == '\0') break;
    }
    if (c == '\n' && std::strncmp(p + 1, "SEEN-BY:", 8) == 0) {
      if (!switches.seenBy) {
        // The LF that ends the SEEN-BY line stands in for this one.
        const char* end = EndOfLine(p + 1);
        if (*end == '\0') break;
        p = end;
        continue;
      }
      lineLength = 0;
    }
    if (c == ' ' && column > kWrapColumn) {
      if (!out.Put('\n')) return nullptr;
      ++lineLength;
      if (!startLine(true)) return nullptr;
      ++p;
      continue;
    }
    if (c == '\n') {
      const char* n = p + 1;
      const char* t = firstWord.StopAfter(n);
      if (prefix != nullptr && (*t == '>' || *t == ':')) {
        // Already a quote: its own initials and one more '>', no new prefix.
        if (!out.Put('\n')) return nullptr;
        lineLength = 0;
        column = 0;
        const size_t copied = static_cast<size_t>(t - n);
        if (!out.Put(n, copied) || !out.Put(*t)) return nullptr;
        column += static_cast<int>(copied) + 1;
        lineLength += static_cast<int>(copied);
        p = t;
        continue;
      }
      if (lineLength > kJoinLength && *n != ' ' && *n != '\n' && *n != kSoh && *t != '>') {
        if (!out.Put(' ')) return nullptr;
        lineLength = 0;
        p = n;
        continue;
      }
      if (!out.Put('\n')) return nullptr;
      lineLength = 0;
      if (!startLine(*n != '\n')) return nullptr;
      p = n;
      continue;
    }
    // An ordinary byte, and with it the bytes after it that no rule but this one takes, copied
    // in one piece.
    const char* run = p;
    do {
      if (!IsContinuation(*p)) {
        ++column;
        ++lineLength;
      }
      ++p;
    } while (*p != '\0' && *p != kSoh && *p != '\n' && !(*p == ' ' && column > kWrapColumn));
    if (!out.Put(run, static_cast<size_t>(p - run))) return nullptr;
  }
  return out.Release();
}
