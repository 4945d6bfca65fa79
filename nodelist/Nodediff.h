#pragma once
// Applying a nodediff to the nodelist it was made from. A nodediff's first line repeats the first
// line of the list it edits; then come the commands "Ann" (the next nn lines of the diff are new
// lines), "Cnn" (copy the next nn lines of the old list) and "Dnn" (leave out the next nn lines
// of the old list). The new list's first line names the CRC-16 of the lines below it, which is
// checked when it is given.

#include <string>
#include <string_view>
#include <vector>

#include "app/SupportDefs.h"

// Splits a list into its lines, without line ends; the end-of-file mark ends the text.
void SplitListLines(std::string_view text, std::vector<std::string_view>* lines);

// The new list in `result`, lines ended with CR LF. B_MISMATCHED_VALUES when the diff was made
// from another list (its first line differs), B_BAD_DATA for a damaged diff (an unknown command,
// a count past the end of either file, a CRC that does not match); `why` then says what.
status_t ApplyNodediff(std::string_view oldList, std::string_view diff, std::string* result,
                       std::string* why);

// The CRC-16 (polynomial 0x1021, start 0) that a list's first line gives for the lines below it.
uint16 NodelistCrc(std::string_view text);
// The first line of `text`, without its line end.
std::string_view FirstLine(std::string_view text);
