#include "nodelist/NodelistSources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "store/Settings.h"

namespace {

bool DayExtension(const std::string& name, size_t dot) {
  return dot != std::string::npos && name.size() == dot + 4 &&
         std::isdigit(static_cast<unsigned char>(name[dot + 1])) &&
         std::isdigit(static_cast<unsigned char>(name[dot + 2])) &&
         std::isdigit(static_cast<unsigned char>(name[dot + 3]));
}

bool SameBase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Every regular file in `folder` named `base`.nnn, oldest first.
std::vector<SourceFile> DayFiles(const std::string& folder, const std::string& base) {
  std::vector<SourceFile> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t dot = name.rfind('.');
    if (!DayExtension(name, dot) || !SameBase(name.substr(0, dot), base)) continue;
    SourceFile file;
    if (StatSourceFile(folder + "/" + name, &file)) files.push_back(file);
  }
  closedir(dir);
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
  });
  return files;
}

void SplitPath(const std::string& path, std::string* folder, std::string* leaf) {
  const size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool StatSourceFile(const std::string& path, SourceFile* file) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  file->path = path;
  file->size = st.st_size;
  file->modified = static_cast<int64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool NewestListFile(const std::string& configured, SourceFile* file) {
  if (configured.empty()) return false;
  std::string folder, leaf;
  SplitPath(configured, &folder, &leaf);
  const size_t dot = leaf.rfind('.');
  if (!DayExtension(leaf, dot)) return StatSourceFile(configured, file);
  const std::vector<SourceFile> files = DayFiles(folder, leaf.substr(0, dot));
  if (files.empty()) return false;
  *file = files.back();
  return true;
}

NodelistSources FindNodelistSources(const BMessage& settings) {
  NodelistSources sources;
  SourceFile file;
  if (NewestListFile(settings.GetString(NODELIST_FILE, ""), &file)) {
    sources.nodelists.push_back(file);
    std::string folder, leaf;
    SplitPath(file.path, &folder, &leaf);
    // Which of them continue the list is seen when their first lines are read.
    sources.nodediffs = DayFiles(folder, "NODEDIFF");
  }
  if (NewestListFile(settings.GetString(POINTLIST_FILE, ""), &file))
    sources.pointlists.push_back(file);
  return sources;
}
