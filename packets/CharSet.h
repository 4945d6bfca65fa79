#pragma once
// CharSet: one 8-bit character set for packet text, with conversion to and from the UTF-8
// the system keeps inside.
//
// A table set is read from the text file <CharSets directory>/<name>, one line "=%x U+%x" per
// code from 0x80 to 0xFF (see SetTo). Codes below 0x80 stand for themselves both ways. The set
// named "UTF-8" has no table: its text passes through unconverted (checked to be valid UTF-8,
// invalid bytes replaced by U+FFFD).
//
// The CharSets directory is "CharSets" in the program's directory (where the installed tables
// are), unless tests point it elsewhere with SetCharSetDirectoryForTesting. Its file
// "Equivalents" (packets/CharSetEquivalents.h) gives the plain texts that export writes for the
// characters a table set lacks; it is no set of its own.
//
// A CharSet belongs to one import or export run and is used by one thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/SupportDefs.h"
#include "packets/CharSetEquivalents.h"

class CharSet {
 public:
  static constexpr size_t kTableSize = 128;
  static constexpr size_t kEntrySize = 4;  // up to three UTF-8 bytes and a NUL
  static constexpr size_t kMaxTableFileSize = 1 << 20;

  CharSet();
  virtual ~CharSet();

  // Makes `name` the current set. The same name as the current one (exact, case-sensitive)
  // reads nothing and returns the stored status. Otherwise the table is cleared, the name kept
  // and the table file read: B_OK, the error of opening or sizing the file (B_ENTRY_NOT_FOUND
  // when there is none), or B_ERROR for a short read or a malformed line (the entries before it
  // stay). A name that is not a single plain file name (empty, "." or "..", holding a slash or
  // a control character) opens nothing and fails as B_ENTRY_NOT_FOUND. The name stays stored
  // when the load fails. A table set then takes the equivalents of the tables directory for
  // the characters it lacks; a missing or damaged equivalents file changes no status.
  status_t SetTo(const char* name);
  // Loads table text directly, as SetTo does after reading the file, without equivalents (for
  // tools and tests).
  status_t SetToTable(const char* name, const char* data, size_t size);
  // Takes the equivalents of `data` (the text of an equivalents file) for the characters this
  // set lacks, in place of those it had. B_OK, or B_ERROR for a malformed line (left out).
  status_t SetEquivalents(const char* data, size_t size);
  // How many characters this set writes as an equivalent.
  size_t EquivalentCount() const { return equivalents_.Count(); }

  status_t InitCheck() const { return status_; }
  const char* Name() const { return name_.c_str(); }
  bool IsUtf8() const { return utf8_; }

  // The level for the CHRS kludge: 2 for every table set (8-bit sets), 4 for UTF-8.
  int32 Level() const;

  // The table entry of `code` (0x80 or more) written at `out`, which moves behind it; returns
  // the bytes written, 0 when the code has no character (it is dropped). `out` needs room for
  // three bytes.
  uint16 asciiToUTF2(uint8 code, char*& out) const;
  // The code of the UTF-8 character at `in` (whose first byte is 0x80 or more) and never past
  // `end`: `in` moves behind the character. Without a code in this set returns '?' and moves
  // behind the lead byte and the continuation bytes that follow it. The lowest code wins when
  // two codes map to one character. (One byte only: whole texts take equivalents, below.)
  uint8 UTFtoAscii2(const char*& in, const char* end) const;
  // Writes a value above 0x7F as two or three UTF-8 bytes at `out`, which moves behind them.
  static uint16 ucToUTF2(uint16 unicode, char*& out);

  // Whole texts. For a table set: bytes below 0x80 are copied, others converted: to UTF-8 a
  // code without a character is dropped; from UTF-8 a character the set lacks becomes its
  // equivalent, or "?" without one. For UTF-8: checked and passed through.
  void AppendToUtf8(std::string_view bytes, std::string* out) const;
  void AppendFromUtf8(std::string_view utf8, std::string* out) const;
  std::string ToUtf8(std::string_view bytes) const;
  std::string FromUtf8(std::string_view utf8) const;
  // The longest conversion of a prefix of whole characters of `utf8` that takes at most
  // `maxBytes` bytes in this set, for fields with a byte limit on the wire: a character and
  // its equivalent are written whole or not at all.
  std::string FromUtf8(std::string_view utf8, size_t maxBytes) const;

  // Bytes of the longest prefix of `text` (in this set) holding at most `maxChars` characters:
  // one byte is one character in a table set; UTF-8 cuts never split a character.
  size_t PrefixBytes(std::string_view text, size_t maxChars) const;

  // The directory that holds the table files.
  static std::string CharSetDirectory();
  // The names of the sets one can choose: every table file installed in CharSetDirectory()
  // (plain names only), sorted, with "UTF-8", which needs no table.
  static std::vector<std::string> InstalledNames();
  // Points every CharSet at `directory` instead of the installed one; nullptr restores it.
  // Call it before any CharSet loads a table (not while others are loading).
  static void SetCharSetDirectoryForTesting(const char* directory);

  // True when `name` names the UTF-8 pass-through ("UTF-8" or "UTF8", any case).
  static bool IsUtf8Name(const char* name);
  // True when `name` is a single plain file name that SetTo may open as a table (never the
  // equivalents file).
  static bool IsPlainTableName(const char* name);

 private:
  void ClearTable();
  status_t ParseTable(const char* data, size_t size);
  status_t LoadFile();
  void LoadEquivalents();
  void BuildReverse();
  // The code of the character at `in` when the table has one: `in` moves behind it.
  bool FindCode(const char*& in, const char* end, uint8* code) const;
  // What stands for a character at `in` that the table lacks: its equivalent, or "?" (`in`
  // moves behind the character as UTFtoAscii2 says).
  std::string_view Replacement(const char*& in, const char* end) const;

  status_t status_ = B_NO_INIT;
  std::string name_;
  bool utf8_ = false;
  char table_[kTableSize][kEntrySize];
  // For export, built after each load: the lowest code of each two-byte character indexed by
  // its value, and the three-byte entries as sorted keys for a binary search.
  uint8 twoByte_[0x800];
  uint8 entryLength_[kTableSize];  // bytes of each entry, for sizing imports
  uint32 reverseKeys_[kTableSize];
  uint8 reverseCodes_[kTableSize];
  size_t reverseCount_ = 0;
  CharEquivalents equivalents_;  // only characters the table lacks
};
