#include "packets/PacketDate.h"

#include <cstdio>
#include <cstring>

namespace {

const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Month index of the three letters at `text` (case-sensitive), or -1.
int MonthIndex(const char* text, size_t length) {
  if (length < 3) return -1;
  for (int m = 0; m < 12; m++) {
    if (memcmp(text, kMonths + 3 * m, 3) == 0) return m;
  }
  return -1;
}

int FullYear(int twoDigits) {
  return twoDigits <= 69 ? 2000 + twoDigits : 1900 + twoDigits;
}

// Reads a number of up to `maxDigits` digits at `*pos` after optional blanks.
bool Number(const char* text, size_t length, size_t* pos, int maxDigits, int* value) {
  size_t p = *pos;
  while (p < length && text[p] == ' ') p++;
  if (p >= length || !IsDigit(text[p])) return false;
  int v = 0;
  int digits = 0;
  while (p < length && IsDigit(text[p]) && digits < maxDigits) {
    v = v * 10 + (text[p] - '0');
    p++;
    digits++;
  }
  *pos = p;
  *value = v;
  return true;
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

// The exact form: "DD Mon YY  HH:MM:SS".
bool ReadExact(const char* f, size_t length, struct tm* out) {
  if (length != 19) return false;
  const char* shape = "99 Aaa 99  99:99:99";
  for (size_t i = 0; i < 19; i++) {
    const char s = shape[i];
    if (s == '9' && !IsDigit(f[i])) return false;
    if ((s == ' ' || s == ':') && f[i] != s) return false;
  }
  const int month = MonthIndex(f + 3, 3);
  if (month < 0) return false;
  out->tm_mday = (f[0] - '0') * 10 + (f[1] - '0');
  out->tm_mon = month;
  out->tm_year = FullYear((f[7] - '0') * 10 + (f[8] - '0')) - 1900;
  out->tm_hour = (f[11] - '0') * 10 + (f[12] - '0');
  out->tm_min = (f[14] - '0') * 10 + (f[15] - '0');
  out->tm_sec = (f[17] - '0') * 10 + (f[18] - '0');
  return InRange(out->tm_mday, 1, 31) && InRange(out->tm_hour, 0, 23) &&
         InRange(out->tm_min, 0, 59) && InRange(out->tm_sec, 0, 60);
}

// A looser reading for fields other software wrote slightly differently: an optional weekday,
// the day without its leading zero, single or double blanks, seconds left out, and an unknown
// month taken as January. Returns false when the field has no day, year and time at all.
bool ReadLoose(const char* f, size_t length, struct tm* out) {
  size_t p = 0;
  while (p < length && f[p] == ' ') p++;
  // "Fri  5 Mar 99 07:04" has a weekday in front.
  if (p + 3 <= length && !IsDigit(f[p])) {
    p += 3;
  }
  int day = 0;
  if (!Number(f, length, &p, 2, &day)) return false;
  while (p < length && f[p] == ' ') p++;
  int month = MonthIndex(f + p, length - p);
  if (p + 3 > length) return false;
  p += 3;
  if (month < 0) month = 0;
  int year = 0;
  if (!Number(f, length, &p, 4, &year)) return false;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!Number(f, length, &p, 2, &hour)) return false;
  if (p >= length || f[p] != ':') return false;
  p++;
  if (!Number(f, length, &p, 2, &minute)) return false;
  if (p < length && f[p] == ':') {
    p++;
    Number(f, length, &p, 2, &second);
  }
  out->tm_mday = day;
  out->tm_mon = month;
  out->tm_year = (year >= 100 ? year : FullYear(year)) - 1900;
  out->tm_hour = hour;
  out->tm_min = minute;
  out->tm_sec = second;
  return InRange(day, 1, 31) && InRange(hour, 0, 23) && InRange(minute, 0, 59) &&
         InRange(second, 0, 60);
}

}  // namespace

void FormatPacketDate(const struct tm& t, char out[kPackedDateSize]) {
  // Written by hand rather than by strftime, so the month names stay English in any locale.
  const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  char text[64];
  snprintf(text, sizeof text, "%02d %.3s %02d  %02d:%02d:%02d", t.tm_mday % 100,
           kMonths + 3 * month, (t.tm_year + 1900) % 100, t.tm_hour % 100, t.tm_min % 100,
           t.tm_sec % 100);
  memset(out, 0, kPackedDateSize);
  memcpy(out, text, strnlen(text, kPackedDateSize - 1));
}

PacketDateQuality ParsePacketDate(const char* field, struct tm* out) {
  memset(out, 0, sizeof *out);
  out->tm_mday = 1;
  out->tm_year = 70;
  out->tm_isdst = -1;
  if (field == nullptr) return PacketDateQuality::kBroken;
  const size_t length = strnlen(field, kPackedDateSize);
  struct tm t = *out;
  if (ReadExact(field, length, &t)) {
    *out = t;
    return PacketDateQuality::kGood;
  }
  t = *out;
  if (ReadLoose(field, length, &t)) {
    *out = t;
    return PacketDateQuality::kFlawed;
  }
  return PacketDateQuality::kBroken;
}

time_t PacketDateToTime(const char* field, PacketDateQuality* quality) {
  struct tm t;
  const PacketDateQuality q = ParsePacketDate(field, &t);
  if (quality != nullptr) *quality = q;
  if (q == PacketDateQuality::kBroken) return 0;
  t.tm_isdst = -1;
  const time_t result = mktime(&t);
  return result == static_cast<time_t>(-1) ? 0 : result;
}
