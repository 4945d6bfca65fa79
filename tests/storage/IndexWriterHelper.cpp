// Another process for the index tests: stores COUNT message files named PREFIX<n> in DIR, each
// flagged for export, the way the message store does.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/Directory.h"
#include "storage/File.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: storage_index_writer DIR COUNT PREFIX\n");
    return 2;
  }
  BDirectory dir(argv[1]);
  if (dir.InitCheck() != B_OK) return 1;
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; i++) {
    BFile file;
    if (dir.CreateUnnamedFile(&file) != B_OK) return 1;
    file.Write("body\n", 5);
    file.BeginAttrBatch();
    file.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14);
    file.WriteAttr("Fido:Export", 'CSTR', 0, "A", 2);
    if (file.EndAttrBatch() != B_OK) return 1;
    const std::string name = std::string(argv[3]) + std::to_string(i);
    if (file.Publish(&dir, name.c_str()) != B_OK) return 1;
  }
  return 0;
}
