#include "packets/BundleUnpacker.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/ChildProcess.h"

namespace {

std::mutex ArchiverLock;
std::string Archiver = "lha";

std::string ArchiverProgram() {
  std::lock_guard<std::mutex> hold(ArchiverLock);
  return Archiver;
}

// A name that lands in the inbound directory and nowhere else.
bool IsSingleSafeName(const char* name) {
  if (name[0] == '\0' || name[0] == '.') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '/' || static_cast<unsigned char>(*c) < 0x20) return false;
  }
  return true;
}

int RunArchiver(const std::string& program, const char* bundlePath, const std::string& workDir) {
  ChildRun run;
  run.argv = {program, "x", bundlePath};
  run.workingDir = workDir;
  ChildResult result;
  return RunChildProcess(run, &result) == B_OK ? result.exitStatus : -1;
}

// Removes what lha left in the private directory (files, links, nested directories), without
// following any link, then the directory itself.
void RemovePrivateTree(int parentFd, const char* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    DIR* dir = fdopendir(fd);
    if (dir != nullptr) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          names.emplace_back(entry->d_name);
        }
      }
      for (const std::string& child : names) {
        struct stat st;
        if (fstatat(dirfd(dir), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
          RemovePrivateTree(dirfd(dir), child.c_str());
        } else {
          unlinkat(dirfd(dir), child.c_str(), 0);
        }
      }
      closedir(dir);
    } else {
      close(fd);
    }
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// A name for a file moved up that does not meet one already waiting in the inbound directory:
// the name itself, or the name behind a numbered prefix, so two bundles holding packets of one
// name both keep their mail.
std::string FreeName(const std::string& name, int attempt) {
  if (attempt == 0) return name;
  return "u" + std::to_string(attempt) + "_" + name;
}

// Directories inside a bundle followed at most, so a hostile archive cannot nest without end.
constexpr int kMaxBundleDepth = 16;

// Moves the plain files of the directory `dirFd` and of the directories inside it up into the
// inbound directory, counting what was moved and what was left. Links are never followed: a
// link, a device or a refused name stays where lha put it.
void MoveTreeUp(int inboundFd, int dirFd, int depth, UnpackResult* result) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++result->leftBehind;
      continue;
    }
    if (S_ISDIR(st.st_mode) && depth < kMaxBundleDepth) {
      const int childFd =
          openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) {
        ++result->leftBehind;
      } else {
        MoveTreeUp(inboundFd, childFd, depth + 1, result);
      }
      continue;
    }
    bool moved = false;
    if (IsSingleSafeName(name.c_str()) && S_ISREG(st.st_mode)) {
      // RENAME_NOREPLACE: a packet of the same name already waiting is never overwritten.
      for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = FreeName(name, attempt);
        if (renameat2(dirfd(dir), name.c_str(), inboundFd, target.c_str(), RENAME_NOREPLACE) == 0) {
          moved = true;
          break;
        }
        if (errno == ENOSPC || errno == EDQUOT) result->diskFull = true;
        if (errno != EEXIST) break;
      }
    }
    if (moved) {
      ++result->moved;
    } else {
      ++result->leftBehind;
    }
  }
  closedir(dir);
}

// Moves what lha left in the private directory up, from every directory inside it.
void MovePlainFilesUp(int inboundFd, const char* privateName, UnpackResult* result) {
  const int fd = openat(inboundFd, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) MoveTreeUp(inboundFd, fd, 0, result);
}

// True when the file system of `fd` has no room left worth the name (blocks or inodes), as when
// lha stopped because it could not write. The few blocks a file system keeps back do not count.
bool NoRoomLeft(int fd) {
  constexpr unsigned long long kRoom = 1 << 20;
  struct statvfs vfs;
  if (fstatvfs(fd, &vfs) != 0) return false;
  const unsigned long long room =
      static_cast<unsigned long long>(vfs.f_bavail) * static_cast<unsigned long long>(vfs.f_frsize);
  return room < kRoom || (vfs.f_files > 0 && vfs.f_favail == 0);
}

// Gives the private directory a visible name beside the bundle; "" when it cannot be had.
std::string KeepPrivateTree(int inboundFd, const std::string& privateName,
                            const std::string& bundleName) {
  std::string target = bundleName + ".unpacked";
  for (int suffix = 2; suffix <= 100; ++suffix) {
    if (renameat2(inboundFd, privateName.c_str(), inboundFd, target.c_str(), RENAME_NOREPLACE) ==
        0) {
      return target;
    }
    if (errno != EEXIST) break;
    target = bundleName + ".unpacked." + std::to_string(suffix);
  }
  // It stays under its hidden name then, which is still better than losing it.
  return privateName;
}

}  // namespace

bool IsUnpackDirectoryName(const char* name) {
  constexpr char kPrefix[] = ".unpack-";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  if (name == nullptr || std::strncmp(name, kPrefix, kPrefixLength) != 0) return false;
  const char* rest = name + kPrefixLength;
  // mkdtemp's six characters.
  if (std::strlen(rest) != 6) return false;
  for (const char* c = rest; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

void RemoveDeadUnpackDirectories(const char* inboundDir) {
  const int inboundFd = open(inboundDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (inboundFd < 0) return;
  const int walkFd = dup(inboundFd);
  DIR* dir = walkFd >= 0 ? fdopendir(walkFd) : nullptr;
  std::vector<std::string> dead;
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      struct stat st;
      if (IsUnpackDirectoryName(entry->d_name) &&
          fstatat(inboundFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        dead.emplace_back(entry->d_name);
      }
    }
    closedir(dir);
  } else if (walkFd >= 0) {
    close(walkFd);
  }
  for (const std::string& name : dead) RemovePrivateTree(inboundFd, name.c_str());
  close(inboundFd);
}

bool IsBundleName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot[1] == '\0' || dot[2] == '\0') return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[1])));
  const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[2])));
  static const char* const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (const char* day : kDays) {
    if (first == day[0] && second == day[1]) return true;
  }
  return false;
}

std::string BundleCommandLine(const char* bundleName) {
  return ArchiverProgram() + " x " + bundleName;
}

void SetArchiverProgram(const char* program) {
  std::lock_guard<std::mutex> hold(ArchiverLock);
  Archiver = (program != nullptr && *program != '\0') ? program : "lha";
}

status_t UnpackBundle(const char* inboundDir, const char* bundleName, UnpackResult* result) {
  UnpackResult ignored;
  if (result == nullptr) result = &ignored;
  *result = UnpackResult();
  const std::string inbound = inboundDir;
  int inboundFd = open(inboundDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (inboundFd < 0) return status_from_errno(errno);

  // The private directory's name starts with a dot, so the importer's walk never takes it for
  // a packet or a bundle.
  std::string privateDir = inbound + "/.unpack-XXXXXX";
  std::vector<char> pattern(privateDir.begin(), privateDir.end());
  pattern.push_back('\0');
  if (mkdtemp(pattern.data()) == nullptr) {
    const int saved = errno;
    result->diskFull = saved == ENOSPC || saved == EDQUOT;
    status_t error = status_from_errno(saved);
    close(inboundFd);
    return error;
  }
  privateDir = pattern.data();
  const std::string privateName = privateDir.substr(inbound.size() + 1);

  const std::string bundlePath = inbound + "/" + bundleName;
  const int exitStatus = RunArchiver(ArchiverProgram(), bundlePath.c_str(), privateDir);
  // lha ends with status 0 on a file that is no archive at all; a bundle that gave nothing is
  // kept (as a bad file) rather than deleted.
  if (exitStatus == 0) {
    MovePlainFilesUp(inboundFd, privateName.c_str(), result);
  } else if (NoRoomLeft(inboundFd)) {
    // Measured before lha's half-written files go: it ran out of room.
    result->diskFull = true;
  }
  if (result->diskFull) {
    // The bundle stays for the next run, and holds all that lha could not write.
    RemovePrivateTree(inboundFd, privateName.c_str());
    close(inboundFd);
    return B_DEVICE_FULL;
  }
  if (result->leftBehind > 0) {
    result->keptTree = KeepPrivateTree(inboundFd, privateName, bundleName);
  } else {
    RemovePrivateTree(inboundFd, privateName.c_str());
  }
  close(inboundFd);
  return exitStatus == 0 && result->moved > 0 && result->leftBehind == 0 ? B_OK : B_ERROR;
}
