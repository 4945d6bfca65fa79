// Runs a fuzz entry over the files of corpus directories (or single files), so every build can
// replay the corpus as an ordinary test without libFuzzer.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; i++) {
    struct stat info;
    if (stat(argv[i], &info) != 0) {
      fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 1;
    }
    std::vector<std::string> paths;
    if (S_ISDIR(info.st_mode)) {
      DIR* dir = opendir(argv[i]);
      if (dir == nullptr) return 1;
      while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        paths.push_back(std::string(argv[i]) + "/" + entry->d_name);
      }
      closedir(dir);
      std::sort(paths.begin(), paths.end());
    } else {
      paths.push_back(argv[i]);
    }
    for (const std::string& path : paths) {
      if (!RunFile(path)) return 1;
      files++;
    }
  }
  printf("replayed %d inputs\n", files);
  // An empty corpus would make the test pass without running anything.
  return files > 0 ? 0 : 1;
}
