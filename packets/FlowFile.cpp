#include "packets/FlowFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

status_t MakeLine(std::string_view prefix, std::string_view path, std::string* line) {
  if (path.empty() || path[0] != '/') return B_BAD_VALUE;
  if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return B_BAD_VALUE;
  }
  line->assign(prefix);
  line->append(path);
  line->push_back('\n');
  return B_OK;
}

}  // namespace

status_t FlowFilePacketLine(std::string_view packetPath, std::string* line) {
  return MakeLine("-", packetPath, line);
}

status_t FlowFileAttachLine(std::string_view filePath, std::string* line) {
  return MakeLine("", filePath, line);
}

status_t AppendFlowFileLine(const char* path, std::string_view line) {
  if (path == nullptr) return B_BAD_VALUE;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return status_from_errno(errno);
  status_t status = WriteFlowFileLine(fd, line);
  if (close(fd) != 0 && status == B_OK) status = status_from_errno(errno);
  return status;
}

status_t WriteFlowFileLine(int fd, std::string_view line) {
  struct stat before;
  if (fstat(fd, &before) != 0) return status_from_errno(errno);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const status_t error = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
      // Half a line would name a file that does not exist, or run into the next line; when
      // even the cut fails, the error below is all that can be said.
      const int cut = ftruncate(fd, before.st_size);
      (void)cut;
      return error;
    }
    done += static_cast<size_t>(n);
  }
  return B_OK;
}
