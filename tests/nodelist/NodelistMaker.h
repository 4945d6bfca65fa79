#pragma once
// Nodelists in the standard format for tests and benchmarks: a first line naming the day and the
// CRC-16 of the lines below it, CR LF line ends and the end-of-file mark; and nodediffs made from
// two lists.

#include <string>
#include <vector>

// The file text of a list with `header` (without its CRC) over `lines`.
std::string ListText(const std::string& header, const std::vector<std::string>& lines);
// A nodediff that turns the list `oldText` into the list `newText` (both whole file texts).
std::string DiffText(const std::string& oldText, const std::string& newText);
// A list of about `nodes` systems: zones, regions, hosts, hubs and nodes with made-up names.
std::vector<std::string> GeneratedLines(int nodes);
