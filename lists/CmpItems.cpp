#include "lists/CmpItems.h"

#include <cstring>

#include "lists/MsgItem.h"

namespace {

constexpr int32 kColumnMask = 0x0F;
constexpr int32 kReversedBit = 0x10;
constexpr int32 kThreadsBit = 0x20;

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// The start of the next character of UTF-8 text (a stray byte counts as one).
const char* NextChar(const char* text) {
  ++text;
  while ((static_cast<unsigned char>(*text) & 0xC0) == 0x80) ++text;
  return text;
}

int Sign(long long difference) {
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

}  // namespace

int32 ListOrder::Code() const {
  return static_cast<int32>(column) | (reversed ? kReversedBit : 0) | (threads ? kThreadsBit : 0);
}

ListOrder ListOrder::FromCode(int32 code) {
  ListOrder order;
  const int32 column = code & kColumnMask;
  if (code < 0 || (code & ~(kColumnMask | kReversedBit | kThreadsBit)) != 0 ||
      column >= kListColumns)
    return order;
  order.column = static_cast<ListColumn>(column);
  order.reversed = (code & kReversedBit) != 0;
  order.threads = (code & kThreadsBit) != 0;
  return order;
}

int CompareNatural(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p != 0 && *q != 0) {
    if (IsDigit(*p) && IsDigit(*q)) {
      // The numbers without their leading zeros: the longer is the larger, else digit by digit.
      while (*p == '0' && IsDigit(p[1])) ++p;
      while (*q == '0' && IsDigit(q[1])) ++q;
      size_t lengthP = 0;
      size_t lengthQ = 0;
      while (IsDigit(p[lengthP])) ++lengthP;
      while (IsDigit(q[lengthQ])) ++lengthQ;
      if (lengthP != lengthQ) return lengthP < lengthQ ? -1 : 1;
      if (const int c = std::memcmp(p, q, lengthP); c != 0) return c < 0 ? -1 : 1;
      p += lengthP;
      q += lengthQ;
      continue;
    }
    if (*p != *q) return *p < *q ? -1 : 1;
    ++p;
    ++q;
  }
  if (*p != *q) return *p == 0 ? -1 : 1;  // the shorter first
  // The same numbers written differently: their bytes decide, so the order stays total.
  return Sign(std::strcmp(a, b));
}

const char* SortKey(const char* subject) {
  // By characters, not bytes: "ОТ: x" has its ':' third as "Re: x" has.
  const char* third = subject;
  for (int i = 0; i < 2 && *third != '\0'; i++) third = NextChar(third);
  if (*third != ':') return subject;
  const char* fourth = NextChar(third);
  return *fourth != '\0' ? NextChar(fourth) : fourth;
}

int CompareRows(const MsgItem* a, const MsgItem* b, ListColumn column) {
  if (a == b) return 0;
  int c = 0;
  switch (column) {
    case ListColumn::kSubject:
      c = CompareNatural(SortKey(a->Subject()), SortKey(b->Subject()));
      break;
    case ListColumn::kFrom:
      c = CompareNatural(a->From(), b->From());
      break;
    case ListColumn::kTo:
      c = CompareNatural(a->To(), b->To());
      break;
    case ListColumn::kWritten:
      break;  // the first tie-break
    case ListColumn::kFlags:
      c = std::strcmp(a->FlagText(), b->FlagText());
      break;
  }
  if (c != 0) return Sign(c);
  if (a->Written() != b->Written()) return a->Written() < b->Written() ? -1 : 1;
  if (column != ListColumn::kSubject) {
    c = CompareNatural(SortKey(a->Subject()), SortKey(b->Subject()));
    if (c != 0) return c;
  }
  return Sign(std::strcmp(a->MsgId(), b->MsgId()));
}

int CmpItems(const void* a, const void* b) {
  return CompareRows(*static_cast<MsgItem* const*>(a), *static_cast<MsgItem* const*>(b));
}
