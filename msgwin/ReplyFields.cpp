#include "msgwin/ReplyFields.h"

#include <cstring>

#include "store/Utf8.h"

namespace {

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the character that starts at `text`.
size_t CharBytes(const char* text) {
  size_t length = 1;
  while (text[length] != '\0' && IsContinuation(text[length])) ++length;
  return length;
}

}  // namespace

std::string QuotePrefix(const char* name) {
  std::string prefix = " ";
  size_t initials = 0;
  const char* p = name != nullptr ? name : "";
  bool atWordStart = true;
  for (; *p != '\0' && initials < kMaxInitials; p += CharBytes(p)) {
    if (*p == ' ') {
      atWordStart = true;
      continue;
    }
    if (atWordStart) {
      prefix.append(p, CharBytes(p));
      ++initials;
    }
    atWordStart = false;
  }
  prefix += "> ";
  return prefix;
}

std::string ReplySubject(const char* subject) {
  const char* old = subject != nullptr ? subject : "";
  // The third character, counted in characters rather than bytes.
  const char* third = old;
  for (int i = 0; i < 2 && *third != '\0'; ++i) third += CharBytes(third);
  if (*third == ':') return old;
  const size_t length = std::strlen(old);
  return "Re: " + std::string(old, Utf8PrefixBytes(old, length, kReplySubjectChars, length));
}
