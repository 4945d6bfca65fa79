#pragma once
// Reading a list or the index whole: only a regular file, at most `limit` bytes, opened without
// blocking (a FIFO in its place cannot hang a window) and, with `followLinks` false, not
// through a symlink.

#include <cstddef>
#include <string>

bool ReadWholeFile(const std::string& path, size_t limit, bool followLinks, std::string* bytes);
