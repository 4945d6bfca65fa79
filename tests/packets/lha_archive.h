#pragma once
// Writes small LHA archives for the bundle tests: level-0 headers with stored (-lh0-) members,
// which every lha can extract. Member names are written as given, so a test can build an
// archive whose entries try to leave the directory it is unpacked into.

#include <string>
#include <utility>
#include <vector>

// The archive of `members` (name, data), ended by the zero byte that closes an archive.
std::string MakeLhaArchive(const std::vector<std::pair<std::string, std::string>>& members);
