#pragma once
// Which files make the nodelist: the settings name a nodelist file and a point list. The weekly
// list comes as NODELIST.nnn (nnn the day of the year), so a name whose extension is three
// digits stands for the newest file of that base name and such an extension in its folder; the
// nodediffs NODEDIFF.nnn beside it that continue it are applied in turn. Each file is named with
// its size and modification time, so a change of any of them asks for a new index.

#include <string>
#include <vector>

#include "app/Message.h"

struct SourceFile {
  std::string path;
  int64 size = 0;
  int64 modified = 0;  // nanoseconds since 1970

  bool operator==(const SourceFile& other) const = default;
};

struct NodelistSources {
  std::vector<SourceFile> nodelists;  // at most one: the newest weekly list
  std::vector<SourceFile> nodediffs;  // every NODEDIFF.nnn beside it, oldest first
  std::vector<SourceFile> pointlists;

  bool Empty() const { return nodelists.empty() && pointlists.empty(); }
  bool operator==(const NodelistSources& other) const = default;
};

// The files the settings (NODELIST_FILE, POINTLIST_FILE) name now; missing ones are left out.
NodelistSources FindNodelistSources(const BMessage& settings);
// The newest existing file for a configured name (see above); false when there is none.
bool NewestListFile(const std::string& configured, SourceFile* file);
// Fills `file` with what the file system says of `path` now; false when it is no regular file.
bool StatSourceFile(const std::string& path, SourceFile* file);
