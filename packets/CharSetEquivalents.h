#pragma once
// CharEquivalents: the plain texts that export writes for characters a set lacks ("..." for
// the ellipsis, '"' for the guillemets), read from the file "Equivalents" beside the character
// set tables.
//
// One line per character: "U+%x" (a value up to 0x10FFFF that is no surrogate), blanks, then
// the text between two double quotes, or between two single quotes for a text that holds a
// double quote; anything after the closing quote up to the LF is ignored. A text is printable
// ASCII, which every set has, of at most kMaxBytes bytes; an empty one drops the character.
// Empty lines and lines that start with '#' are comments.

#include <string_view>
#include <vector>

#include "app/SupportDefs.h"

class CharEquivalents {
 public:
  static constexpr size_t kMaxBytes = 8;
  // The file in the tables directory; no set may have this name.
  static constexpr const char* kFileName = "Equivalents";

  struct Entry {
    uint32 key;  // the character's UTF-8 bytes, first byte highest (Utf8Key)
    uint8 length;
    char text[kMaxBytes];
  };

  // Replaces the entries by those of `data`; for a character listed twice the later line
  // counts. B_OK, or B_ERROR when a line is malformed: that line is left out, the others count.
  status_t Parse(const char* data, size_t size);
  void Clear() { entries_.clear(); }

  // Leaves out every entry whose character (its UTF-8 bytes) `has` returns true for.
  template <class Predicate>
  void RemoveIf(Predicate has);

  // The entry of the character whose Utf8Key is `key`, or nullptr.
  const Entry* Find(uint32 key) const;
  size_t Count() const { return entries_.size(); }
  const std::vector<Entry>& Entries() const { return entries_; }

  // The UTF-8 bytes of a character (one to four of them) packed into one number, first byte
  // highest, so that keys sort as the bytes do; and the bytes of a key again, written at `out`.
  static uint32 Utf8Key(const char* bytes, size_t length);
  static std::string_view KeyBytes(uint32 key, char (&out)[4]);

 private:
  std::vector<Entry> entries_;  // sorted by key, one per key
};

template <class Predicate>
void CharEquivalents::RemoveIf(Predicate has) {
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    char bytes[4];
    if (!has(KeyBytes(entry.key, bytes))) kept.push_back(entry);
  }
  entries_.swap(kept);
}
