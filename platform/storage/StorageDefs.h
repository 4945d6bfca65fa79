#pragma once
// Open modes, name limits and attribute information of the storage kit.

#include <fcntl.h>

#include "app/SupportDefs.h"

constexpr int B_FILE_NAME_LENGTH = 256;
constexpr int B_PATH_NAME_LENGTH = 1024;
constexpr int B_ATTR_NAME_LENGTH = 256;
constexpr int B_MIME_TYPE_LENGTH = 256;

enum : uint32 {
  B_READ_ONLY = O_RDONLY,
  B_WRITE_ONLY = O_WRONLY,
  B_READ_WRITE = O_RDWR,
  B_CREATE_FILE = O_CREAT,
  B_FAIL_IF_EXISTS = O_EXCL,
  B_ERASE_FILE = O_TRUNC,
  B_OPEN_AT_END = O_APPEND,
};

// Kinds of node, for BDirectory::Contains (0 means any).
enum node_flavor : int32 {
  B_FILE_NODE = 0x01,
  B_SYMLINK_NODE = 0x02,
  B_DIRECTORY_NODE = 0x04,
  B_ANY_NODE = 0x07,
};

struct attr_info {
  uint32 type = 0;
  off_t size = 0;
};

// The file-type attribute. Stored as the freedesktop "user.mime_type" extended attribute.
extern const char* const B_MIME_TYPE_ATTR;  // "BEOS:TYPE"
