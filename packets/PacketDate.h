#pragma once
// The 20-byte date field of a packed message: "%d %b %y  %H:%M:%S" with English month names,
// two blanks between year and hour, 19 characters and a NUL ("05 Mar 99  07:04:09").

#include <ctime>

#include "app/SupportDefs.h"
#include "packets/PackedMessage.h"

// How well a date field could be read. Real packets carry damaged dates, so the reader grades
// them instead of failing: kFlawed fields were read by a looser rule (missing leading zero,
// single blanks, an unknown month taken as January), kBroken fields gave no usable date.
enum class PacketDateQuality { kGood, kFlawed, kBroken };

// Writes the field for `localTime` into `out` (20 bytes: 19 characters and the NUL).
void FormatPacketDate(const struct tm& localTime, char out[kPackedDateSize]);

// Reads a field of at most 20 bytes (stops at a NUL) into broken-down local time: day,
// month (three letters, case-sensitive; unknown means January), year (69 or less is 20xx,
// from 70 on 19xx), hour, minute, second. Returns the quality; for kBroken *out holds
// 1 January 1970, 00:00:00.
PacketDateQuality ParsePacketDate(const char* field, struct tm* out);

// The field taken as local time, in seconds since the epoch (the local time zone's rule for
// daylight saving time applies). A broken field gives 0.
time_t PacketDateToTime(const char* field, PacketDateQuality* quality = nullptr);
