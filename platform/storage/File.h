#pragma once
// BFile: a file's data. Open modes are B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE combined with
// B_CREATE_FILE, B_FAIL_IF_EXISTS (never opens or truncates an existing file: B_FILE_EXISTS),
// B_ERASE_FILE and B_OPEN_AT_END.

#include "app/DataIO.h"
#include "storage/Node.h"

class BFile : public BNode, public BPositionIO {
 public:
  BFile();
  BFile(const entry_ref* ref, uint32 openMode);
  BFile(const BEntry* entry, uint32 openMode);
  BFile(const char* path, uint32 openMode);
  BFile(const BDirectory* dir, const char* path, uint32 openMode);
  ~BFile() override;

  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  status_t SetTo(const char* path, uint32 openMode);
  status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
  bool IsReadable() const;
  bool IsWritable() const;

  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

  // A file created by BDirectory::CreateUnnamedFile has no name: nobody can see it until
  // Publish links it into `dir` under `name`, with its data, attributes (the open attribute
  // batch is written first) and times complete. B_FILE_EXISTS when the name is taken; the
  // unnamed file then stays open and unnamed, and vanishes when closed.
  status_t Publish(const BDirectory* dir, const char* name);
  // Publish for a caller that knows no attribute of the file is indexed in the tree it goes
  // into: the index is not asked, which costs as much as writing a small file.
  status_t PublishUnindexed(const BDirectory* dir, const char* name);
  bool IsUnnamed() const { return unnamed_; }

 private:
  friend class BDirectory;
  status_t Link(const BDirectory* dir, const char* name, bool tellIndex);
  // Opens `full`, an absolute, normalised path.
  status_t OpenNormalized(const std::string& full, uint32 openMode);
  uint32 mode_ = 0;
  bool unnamed_ = false;
};
