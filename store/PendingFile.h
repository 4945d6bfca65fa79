#pragma once
// A message file while it is written: out of sight until it is complete, then given its name in
// one step, so nobody ever meets half a message or a file without its type. The file is
// unnamed where the file system allows it, elsewhere it has a hidden passing name
// (PassingNames.h); a pending file that never gets its name vanishes.

#include <string>

#include "app/SupportDefs.h"
#include "storage/File.h"

class BDirectory;

class PendingFile {
 public:
  // `dirNode`, when given, is the directory's node as the caller knows it already.
  explicit PendingFile(BDirectory* dir, const node_ref* dirNode = nullptr)
      : dir_(dir), dirNode_(dirNode) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Also removes what earlier runs that crashed left in the directory, on its first write.
  status_t Create();
  BFile* File() { return &file_; }

  // Gives the complete file `name`. Without `replace` a taken name gives B_FILE_EXISTS and
  // changes nothing; with it, a file of that name is replaced in a single rename.
  status_t Name(const char* name, bool replace);
  // Name without replacing, for a file none of whose attributes is indexed: the index is not
  // asked about it.
  status_t NameUnindexed(const char* name);

 private:
  void DropPassingName();

  BDirectory* dir_;
  const node_ref* dirNode_;
  BFile file_;
  std::string passingName_;  // set while the file has a hidden name
};
