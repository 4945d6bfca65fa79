#include "packets/CharSet.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "store/Settings.h"
#include "store/Utf8.h"

namespace {

std::mutex DirectoryLock;
std::string TestDirectory;  // empty: the installed tables

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Texts up to this size are converted into room for their longest result at once.
constexpr size_t kDirectSizeLimit = 1 << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads hexadecimal digits at `pos` as "%x" does (leading blanks, an optional "0x"); values
// too large for 32 bits keep their low bits, which is all that is ever used of them.
bool ReadHex(const char* data, size_t end, size_t* pos, uint32* value) {
  size_t p = *pos;
  while (p < end && IsBlank(data[p])) p++;
  if (p + 1 < end && data[p] == '0' && (data[p + 1] == 'x' || data[p + 1] == 'X') && p + 2 < end &&
      HexDigit(data[p + 2]) >= 0) {
    p += 2;
  }
  if (p >= end || HexDigit(data[p]) < 0) return false;
  uint32 v = 0;
  while (p < end && HexDigit(data[p]) >= 0) {
    v = (v << 4) | static_cast<uint32>(HexDigit(data[p]));
    p++;
  }
  *pos = p;
  *value = v;
  return true;
}

// The UTF-8 bytes of an entry packed into one number, first byte highest, for ordering.
uint32 EntryKey(const char* bytes, size_t length) {
  return CharEquivalents::Utf8Key(bytes, length);
}

// The length of the well-formed UTF-8 sequence at `in` (lead byte 0x80 or more), never past
// `end`; 0 when there is none.
size_t SequenceLength(const char* in, const char* end) {
  const auto lead = static_cast<uint8>(*in);
  size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  }
  if (length == 0 || end - in < static_cast<ptrdiff_t>(length)) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((static_cast<uint8>(in[i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// Reads the table file `name` of `directory` whole: links are not followed and only a regular
// file of at most `limit` bytes is read, so nothing outside the directory is reached and a
// FIFO cannot stall the reading thread.
status_t ReadTableFile(const std::string& directory, const char* name, size_t limit,
                       std::vector<char>* bytes) {
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return status_from_errno(errno);
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int openError = errno;
  close(dirFd);
  if (fd < 0) {
    // A link in the tables directory fails like a missing table.
    return openError == ELOOP ? B_ENTRY_NOT_FOUND : status_from_errno(openError);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const status_t error = status_from_errno(errno);
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return B_ENTRY_NOT_FOUND;
  }
  if (info.st_size < 0 || static_cast<uint64>(info.st_size) > limit) {
    close(fd);
    return B_ERROR;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  bytes->assign(size + 1, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes->data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  if (done != size) return B_ERROR;
  bytes->resize(size);
  return B_OK;
}

}  // namespace

CharSet::CharSet() {
  ClearTable();
}

CharSet::~CharSet() = default;

void CharSet::ClearTable() {
  memset(table_, 0, sizeof table_);
  memset(twoByte_, 0, sizeof twoByte_);
  memset(entryLength_, 0, sizeof entryLength_);
  reverseCount_ = 0;
  equivalents_.Clear();
}

bool CharSet::IsUtf8Name(const char* name) {
  return name != nullptr && (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0);
}

bool CharSet::IsPlainTableName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  if (strcmp(name, CharEquivalents::kFileName) == 0) return false;
  for (const char* p = name; *p != '\0'; p++) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string CharSet::CharSetDirectory() {
  {
    std::lock_guard<std::mutex> lock(DirectoryLock);
    if (!TestDirectory.empty()) return TestDirectory;
  }
  // Without a program directory there is no table to find; a relative path would depend on
  // the working directory instead.
  std::string program;
  if (GetProgramDirectory(&program) != B_OK || program.empty()) return "";
  return program + "/CharSets";
}

std::vector<std::string> CharSet::InstalledNames() {
  std::vector<std::string> names{"UTF-8"};
  const std::string directory = CharSetDirectory();
  if (!directory.empty()) {
    if (DIR* dir = opendir(directory.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (!IsPlainTableName(entry->d_name) || entry->d_name[0] == '.') continue;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && !IsUtf8Name(entry->d_name)) {
          names.push_back(entry->d_name);
        }
      }
      closedir(dir);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CharSet::SetCharSetDirectoryForTesting(const char* directory) {
  std::lock_guard<std::mutex> lock(DirectoryLock);
  TestDirectory = directory != nullptr ? directory : "";
}

status_t CharSet::SetTo(const char* name) {
  if (name == nullptr) name = "";
  if (status_ != B_NO_INIT && name_ == name) return status_;
  ClearTable();
  name_ = name;
  utf8_ = IsUtf8Name(name);
  if (utf8_) {
    status_ = B_OK;
    return status_;
  }
  status_ = LoadFile();
  BuildReverse();
  LoadEquivalents();
  return status_;
}

status_t CharSet::SetToTable(const char* name, const char* data, size_t size) {
  ClearTable();
  name_ = name != nullptr ? name : "";
  utf8_ = false;
  status_ = ParseTable(data, size);
  BuildReverse();
  return status_;
}

status_t CharSet::SetEquivalents(const char* data, size_t size) {
  const status_t status = equivalents_.Parse(data, size);
  // A character the set has keeps its own code.
  equivalents_.RemoveIf([this](std::string_view utf8) {
    const char* p = utf8.data();
    uint8 code = 0;
    return FindCode(p, utf8.data() + utf8.size(), &code);
  });
  return status;
}

void CharSet::LoadEquivalents() {
  const std::string directory = CharSetDirectory();
  std::vector<char> bytes;
  if (directory.empty() ||
      ReadTableFile(directory, CharEquivalents::kFileName, kMaxTableFileSize, &bytes) != B_OK) {
    return;
  }
  SetEquivalents(bytes.data(), bytes.size());
}

status_t CharSet::LoadFile() {
  // The name comes from outside (a packet's CHRS kludge): it may only ever be one file of the
  // tables directory, never a path that leads somewhere else.
  if (!IsPlainTableName(name_.c_str())) return B_ENTRY_NOT_FOUND;
  std::vector<char> bytes;
  const status_t status =
      ReadTableFile(CharSetDirectory(), name_.c_str(), kMaxTableFileSize, &bytes);
  if (status != B_OK) return status;
  return ParseTable(bytes.data(), bytes.size());
}

status_t CharSet::ParseTable(const char* data, size_t size) {
  if (data == nullptr) return size == 0 ? B_OK : B_BAD_VALUE;
  size_t pos = 0;
  while (pos < size) {
    // "=%x U+%x": an equals sign at the line start, the code, optional blanks, "U+", the value.
    size_t p = pos;
    uint32 code = 0;
    uint32 unicode = 0;
    if (data[p] != '=') return B_ERROR;
    p++;
    if (!ReadHex(data, size, &p, &code)) return B_ERROR;
    while (p < size && IsBlank(data[p])) p++;
    if (p + 1 >= size || data[p] != 'U' || data[p + 1] != '+') return B_ERROR;
    p += 2;
    if (!ReadHex(data, size, &p, &unicode)) return B_ERROR;
    if (code >= 0x80 && code <= 0xff) {
      char* entry = table_[code - 0x80];
      const uint16 value = static_cast<uint16>(unicode & 0xffff);
      memset(entry, 0, kEntrySize);
      if (value <= 0x7f) {
        entry[0] = static_cast<char>(value);
      } else {
        char* out = entry;
        ucToUTF2(value, out);
      }
    }
    // Anything after the second number up to the LF is ignored.
    const void* lf = memchr(data + p, '\n', size - p);
    pos = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : size;
  }
  return B_OK;
}

void CharSet::BuildReverse() {
  for (size_t i = 0; i < kTableSize; i++) {
    entryLength_[i] = static_cast<uint8>(strnlen(table_[i], kEntrySize - 1));
  }
  memset(twoByte_, 0, sizeof twoByte_);
  // Walked from the highest code down, so that the lowest code of a character is kept.
  for (size_t i = kTableSize; i-- > 0;) {
    const auto* entry = reinterpret_cast<const uint8*>(table_[i]);
    if (entryLength_[i] == 2) {
      twoByte_[((entry[0] & 0x1f) << 6) | (entry[1] & 0x3f)] = static_cast<uint8>(0x80 + i);
    }
  }
  // Three-byte entries: keys sorted, and for equal keys the lower code first and kept.
  struct Pair {
    uint32 key;
    uint8 code;
  };
  Pair pairs[kTableSize];
  size_t count = 0;
  for (size_t i = 0; i < kTableSize; i++) {
    if (entryLength_[i] != 3) continue;
    pairs[count++] = {EntryKey(table_[i], 3), static_cast<uint8>(0x80 + i)};
  }
  std::stable_sort(pairs, pairs + count,
                   [](const Pair& a, const Pair& b) { return a.key < b.key; });
  reverseCount_ = 0;
  for (size_t i = 0; i < count; i++) {
    if (reverseCount_ > 0 && reverseKeys_[reverseCount_ - 1] == pairs[i].key) continue;
    reverseKeys_[reverseCount_] = pairs[i].key;
    reverseCodes_[reverseCount_] = pairs[i].code;
    reverseCount_++;
  }
}

int32 CharSet::Level() const {
  return utf8_ ? 4 : 2;
}

uint16 CharSet::asciiToUTF2(uint8 code, char*& out) const {
  if (code < 0x80) return 0;
  const char* entry = table_[code - 0x80];
  uint16 count = 0;
  while (count < kEntrySize - 1 && entry[count] != '\0') {
    *out++ = entry[count];
    count++;
  }
  return count;
}

bool CharSet::FindCode(const char*& in, const char* end, uint8* code) const {
  const auto lead = static_cast<uint8>(*in);
  if (lead >= 0xc0 && lead <= 0xdf) {
    if (end - in < 2 || (static_cast<uint8>(in[1]) & 0xc0) != 0x80) return false;
    // Entries are always well-formed, so a lead byte of C0 or C1 (an overlong form) gives a
    // value below 0x80 that no entry has.
    const uint8 found = twoByte_[((lead & 0x1f) << 6) | (static_cast<uint8>(in[1]) & 0x3f)];
    if (found == 0) return false;
    in += 2;
    *code = found;
    return true;
  }
  if (lead >= 0xe0 && lead <= 0xef && end - in >= 3) {
    const uint32 key = EntryKey(in, 3);
    const uint32* found = std::lower_bound(reverseKeys_, reverseKeys_ + reverseCount_, key);
    if (found == reverseKeys_ + reverseCount_ || *found != key) return false;
    in += 3;
    *code = reverseCodes_[found - reverseKeys_];
    return true;
  }
  return false;
}

std::string_view CharSet::Replacement(const char*& in, const char* end) const {
  const size_t length = SequenceLength(in, end);
  if (length > 0) {
    if (const CharEquivalents::Entry* e = equivalents_.Find(EntryKey(in, length))) {
      in += length;
      return std::string_view(e->text, e->length);
    }
  }
  // No code and no equivalent: one "?" for the whole sequence.
  in++;
  while (in < end && (static_cast<uint8>(*in) & 0xc0) == 0x80) in++;
  return "?";
}

uint8 CharSet::UTFtoAscii2(const char*& in, const char* end) const {
  if (in >= end) return '?';
  uint8 code = 0;
  if (FindCode(in, end, &code)) return code;
  in++;
  while (in < end && (static_cast<uint8>(*in) & 0xc0) == 0x80) in++;
  return '?';
}

uint16 CharSet::ucToUTF2(uint16 unicode, char*& out) {
  if (unicode <= 0x7ff) {
    *out++ = static_cast<char>(0xc0 | (unicode >> 6));
    *out++ = static_cast<char>(0x80 | (unicode & 0x3f));
    return 2;
  }
  *out++ = static_cast<char>(0xe0 | (unicode >> 12));
  *out++ = static_cast<char>(0x80 | ((unicode >> 6) & 0x3f));
  *out++ = static_cast<char>(0x80 | (unicode & 0x3f));
  return 3;
}

void CharSet::AppendToUtf8(std::string_view bytes, std::string* out) const {
  if (utf8_) {
    if (IsValidUtf8(bytes.data(), bytes.size())) {
      out->append(bytes.data(), bytes.size());
    } else {
      out->append(SanitizeUtf8(bytes.data(), bytes.size()));
    }
    return;
  }
  // Room for the longest result; for a large text the exact size is counted first, so it
  // never asks for three times its size.
  size_t length = bytes.size() * 3;
  if (bytes.size() > kDirectSizeLimit) {
    length = 0;
    for (const char c : bytes) {
      const auto code = static_cast<uint8>(c);
      length += code < 0x80 ? 1 : entryLength_[code - 0x80];
    }
  }
  const size_t start = out->size();
  out->resize(start + length);
  char* base = out->data();
  char* p = base + start;
  for (const char c : bytes) {
    const auto code = static_cast<uint8>(c);
    if (code < 0x80) {
      *p++ = c;
    } else {
      asciiToUTF2(code, p);
    }
  }
  out->resize(static_cast<size_t>(p - base));
}

void CharSet::AppendFromUtf8(std::string_view utf8, std::string* out) const {
  if (utf8_) {
    AppendToUtf8(utf8, out);
    return;
  }
  // A character becomes at most one byte, so the room of the input suffices, except where an
  // equivalent is longer than the character it stands for: only then is the room checked.
  const size_t start = out->size();
  out->resize(start + utf8.size());
  char* base = out->data();
  char* o = base + start;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    if (static_cast<uint8>(*p) < 0x80) {
      *o++ = *p++;
      continue;
    }
    uint8 code = 0;
    if (FindCode(p, end, &code)) {
      *o++ = static_cast<char>(code);
      continue;
    }
    const std::string_view text = Replacement(p, end);
    const size_t written = static_cast<size_t>(o - base);
    const size_t needed = written + text.size() + static_cast<size_t>(end - p);
    if (needed > out->size()) {
      out->resize(needed + needed / 8);
      base = out->data();
      o = base + written;
    }
    memcpy(o, text.data(), text.size());
    o += text.size();
  }
  out->resize(static_cast<size_t>(o - base));
}

std::string CharSet::FromUtf8(std::string_view utf8, size_t maxBytes) const {
  std::string out;
  if (utf8_) {
    AppendToUtf8(utf8, &out);
    out.resize(Utf8PrefixBytes(out.data(), out.size(), out.size(), maxBytes));
    return out;
  }
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    char code[1] = {*p};
    std::string_view text(code, 1);
    const char* next = p + 1;
    if (static_cast<uint8>(*p) >= 0x80) {
      next = p;
      uint8 found = 0;
      if (FindCode(next, end, &found)) {
        code[0] = static_cast<char>(found);
      } else {
        text = Replacement(next, end);
      }
    }
    if (out.size() + text.size() > maxBytes) break;
    out.append(text);
    p = next;
  }
  return out;
}

std::string CharSet::ToUtf8(std::string_view bytes) const {
  std::string out;
  AppendToUtf8(bytes, &out);
  return out;
}

std::string CharSet::FromUtf8(std::string_view utf8) const {
  std::string out;
  AppendFromUtf8(utf8, &out);
  return out;
}

size_t CharSet::PrefixBytes(std::string_view text, size_t maxChars) const {
  if (!utf8_) return std::min(text.size(), maxChars);
  return Utf8PrefixBytes(text.data(), text.size(), maxChars, text.size());
}
