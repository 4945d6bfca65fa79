#include "storage/PathUtils.h"

#include <unistd.h>

#include <vector>

#include "storage/StorageDefs.h"

namespace storage_detail {

std::string NormalizePath(std::string_view path) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    full = cwd;
    full += '/';
  }
  full.append(path);

  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out.append(part);
  }
  return out.empty() ? std::string("/") : out;
}

std::string ParentOf(const std::string& normalized) {
  const size_t slash = normalized.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return normalized.substr(0, slash);
}

std::string LeafOf(const std::string& normalized) {
  const size_t slash = normalized.rfind('/');
  if (slash == std::string::npos) return normalized;
  return normalized.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, std::string_view relative) {
  if (!relative.empty() && relative[0] == '/') return NormalizePath(relative);
  std::string joined = dir;
  joined += '/';
  joined.append(relative);
  return NormalizePath(joined);
}

bool IsValidLeaf(std::string_view leaf) {
  return !leaf.empty() && leaf != "." && leaf != ".." && leaf.find('/') == std::string_view::npos &&
         leaf.size() < static_cast<size_t>(B_FILE_NAME_LENGTH);
}

}  // namespace storage_detail
