#pragma once
// Paths as users type them: "~" and "~/..." stand for the home directory, "~name/..." for that
// user's. The settings hold absolute paths only, so the setup tool expands them before a path
// is shown back, stored or used.

#include <string>

// `path` with a leading "~" or "~name" replaced by that home directory; any other path, and one
// whose user is unknown, comes back unchanged.
std::string ExpandHome(const char* path);
