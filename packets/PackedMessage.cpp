#include "packets/PackedMessage.h"

#include <algorithm>
#include <cstring>

#include "packets/CharSet.h"
#include "store/Utf8.h"

namespace O = PackedMessageOffset;

namespace {

// A string ends at its first NUL: anything behind one could not be told apart on the wire.
std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary of
// `set`: every byte is a character of a table set, and a UTF-8 character is never split.
std::string_view CutToBytes(std::string_view text, size_t maxBytes, const CharSet& set) {
  if (!set.IsUtf8()) return text.substr(0, std::min(text.size(), maxBytes));
  return text.substr(0, Utf8PrefixBytes(text.data(), text.size(), text.size(), maxBytes));
}

}  // namespace

status_t PackedMessage::Read(const ByteReader& r, size_t offset, size_t* next) {
  if (!r.Has(offset, kPackedFixedSize)) return B_BAD_VALUE;
  type = r.WordAt(offset + O::kType);
  if (type != kPackedMessageType) return B_BAD_VALUE;
  origNode = r.WordAt(offset + O::kOrigNode);
  destNode = r.WordAt(offset + O::kDestNode);
  origNet = r.WordAt(offset + O::kOrigNet);
  destNet = r.WordAt(offset + O::kDestNet);
  attributes = r.WordAt(offset + O::kAttributes);
  cost = r.WordAt(offset + O::kCost);
  r.ReadBytes(offset + O::kDate, date, kPackedDateSize);
  date[kPackedDateSize] = '\0';

  // Each string is followed by its NUL; one that runs into the end of the buffer ends there,
  // and the fields behind it are empty.
  size_t p = offset + O::kToName;
  toName = r.StringAt(p);
  p += toName.size() + 1;
  fromName = r.StringAt(p);
  p += fromName.size() + 1;
  subject = r.StringAt(p);
  p += subject.size() + 1;
  text = r.StringAt(p);
  p += text.size() + 1;
  *next = std::min(p, r.Size());
  return B_OK;
}

void PackedMessage::Write(ByteWriter* w, const CharSet& set) const {
  w->PutWord(type);
  w->PutWord(origNode);
  w->PutWord(destNode);
  w->PutWord(origNet);
  w->PutWord(destNet);
  w->PutWord(attributes);
  w->PutWord(cost);
  char field[kPackedDateSize] = {};
  memcpy(field, date, strnlen(date, kPackedDateSize - 1));
  w->PutBytes(field, kPackedDateSize);

  const std::string_view to = UpToNul(toName);
  const std::string_view from = UpToNul(fromName);
  const std::string_view subj = UpToNul(subject);
  w->PutString(CutToBytes(to, kWrittenNameBytes, set));
  w->PutString(CutToBytes(from, kWrittenNameBytes, set));
  w->PutString(CutToBytes(subj, kWrittenSubjectBytes, set));
  w->PutString(UpToNul(text));
}
