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

namespace {

// Flow files list a few files; one larger than this is not read whole.
constexpr off_t kMaxFlowFileBytes = off_t{1} << 20;

bool ReadWhole(int fd, off_t size, std::string* text) {
  if (size > kMaxFlowFileBytes) return false;
  text->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < text->size()) {
    const ssize_t n = pread(fd, text->data() + done, text->size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

status_t TrimFlowFile(int fd, off_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return status_from_errno(errno);
  *size = st.st_size;
  if (st.st_size == 0) return B_OK;
  char last = '\n';
  if (pread(fd, &last, 1, st.st_size - 1) != 1) return B_IO_ERROR;
  if (last == '\n') return B_OK;
  std::string text;
  if (!ReadWhole(fd, st.st_size, &text)) return B_IO_ERROR;
  const size_t keep = text.rfind('\n');
  const off_t cut = keep == std::string::npos ? 0 : static_cast<off_t>(keep + 1);
  if (ftruncate(fd, cut) != 0) return status_from_errno(errno);
  *size = cut;
  return B_OK;
}

bool FlowFileHoldsLine(int fd, std::string_view line) {
  struct stat st;
  std::string text;
  if (fstat(fd, &st) != 0 || !ReadWhole(fd, st.st_size, &text)) return false;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (std::string_view(text).substr(start, next - start) == line) return true;
    start = next;
  }
  return false;
}
