#include "store/CatalogText.h"

#include <cstring>

#include "store/Utf8.h"

namespace {

bool StartsWith(const char* line, size_t length, const char* prefix) {
  const size_t size = std::strlen(prefix);
  return length >= size && std::memcmp(line, prefix, size) == 0;
}

// Whether a word holds anything the tokenizer keeps: a letter or digit, or any character
// beyond ASCII (the tokenizer decides about those).
bool HasToken(const std::string& word) {
  for (unsigned char c : word) {
    if (c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
      return true;
  }
  return false;
}

// A string of the query language: inside double quotes, a quote is written twice.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

const char* ColumnOf(SearchField field) {
  switch (field) {
    case SearchField::kFrom:
      return "sender";
    case SearchField::kTo:
      return "recipient";
    case SearchField::kSubject:
      return "subject";
    case SearchField::kText:
      break;
  }
  return "body";
}

}  // namespace

std::string IndexedBody(const char* body) {
  std::string text;
  if (body == nullptr) return text;
  const char* line = body;
  while (*line != '\0' && text.size() < kMaxIndexedBytes) {
    const char* end = std::strchr(line, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    if (!(length > 0 && line[0] == '\001') && !StartsWith(line, length, "SEEN-BY:")) {
      text.append(line, length);
      text += '\n';
    }
    if (end == nullptr) break;
    line = end + 1;
  }
  if (text.size() > kMaxIndexedBytes) {
    text.resize(Utf8PrefixBytes(text.data(), text.size(), text.size(), kMaxIndexedBytes));
  }
  return text;
}

std::string MatchExpression(const std::string& text, bool phrase, SearchField field) {
  std::string words;
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) != nullptr) i++;
    const size_t start = i;
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) == nullptr) i++;
    const std::string word = text.substr(start, i - start);
    if (!HasToken(word)) continue;
    if (count++ > 0) words += phrase ? " " : " AND ";
    words += phrase ? word : Quoted(word);
  }
  if (count == 0) return {};
  return std::string("{") + ColumnOf(field) + "} : (" + (phrase ? Quoted(words) : words) + ")";
}
