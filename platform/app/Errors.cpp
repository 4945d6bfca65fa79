#include "app/Errors.h"

#include <cerrno>

int32_t status_from_errno(int err) {
  switch (err) {
    case 0:
      return B_OK;
    case ENOMEM:
      return B_NO_MEMORY;
    case EIO:
      return B_IO_ERROR;
    case EACCES:
    case EPERM:
      return B_PERMISSION_DENIED;
    case EINVAL:
      return B_BAD_VALUE;
    case ETIMEDOUT:
      return B_TIMED_OUT;
    case EINTR:
      return B_INTERRUPTED;
    case EAGAIN:
      return B_WOULD_BLOCK;
    case ECANCELED:
      return B_CANCELED;
    case EBUSY:
      return B_BUSY;
    case ENOTSUP:
      return B_UNSUPPORTED;
    case ENOENT:
      return B_ENTRY_NOT_FOUND;
    case EEXIST:
      return B_FILE_EXISTS;
    case ENAMETOOLONG:
      return B_NAME_TOO_LONG;
    case ENOTDIR:
      return B_NOT_A_DIRECTORY;
    case ENOTEMPTY:
      return B_DIRECTORY_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return B_DEVICE_FULL;
    case EROFS:
      return B_READ_ONLY_DEVICE;
    case EISDIR:
      return B_IS_A_DIRECTORY;
    case EMFILE:
    case ENFILE:
      return B_NO_MORE_FDS;
    case EXDEV:
      return B_CROSS_DEVICE_LINK;
    case ELOOP:
      return B_LINK_LIMIT;
    case EPIPE:
      return B_BUSTED_PIPE;
    case ENODATA:
      return B_ENTRY_NOT_FOUND;
    case E2BIG:
    case ERANGE:
      return B_BAD_VALUE;
    case EBADF:
      return B_FILE_ERROR;
    default:
      return B_ERROR;
  }
}

const char* strerror_status(int32_t status) {
  switch (status) {
    case B_OK:
      return "No error";
    case B_ERROR:
      return "General error";
    case B_NO_MEMORY:
      return "Out of memory";
    case B_IO_ERROR:
      return "I/O error";
    case B_PERMISSION_DENIED:
      return "Permission denied";
    case B_BAD_INDEX:
      return "Index out of range";
    case B_BAD_TYPE:
      return "Bad type";
    case B_BAD_VALUE:
      return "Invalid argument";
    case B_MISMATCHED_VALUES:
      return "Mismatched values";
    case B_NAME_NOT_FOUND:
      return "Name not found";
    case B_NAME_IN_USE:
      return "Name in use";
    case B_TIMED_OUT:
      return "Operation timed out";
    case B_INTERRUPTED:
      return "Interrupted";
    case B_WOULD_BLOCK:
      return "Operation would block";
    case B_CANCELED:
      return "Operation canceled";
    case B_NO_INIT:
      return "Not initialized";
    case B_BUSY:
      return "Device or resource busy";
    case B_NOT_ALLOWED:
      return "Operation not allowed";
    case B_BAD_DATA:
      return "Bad data";
    case B_DONT_DO_THAT:
      return "Don't do that";
    case B_BAD_PORT_ID:
      return "Target no longer exists";
    case B_BAD_THREAD_ID:
      return "No such thread";
    case B_UNSUPPORTED:
      return "Operation not supported";
    case B_FILE_ERROR:
      return "File error";
    case B_FILE_NOT_FOUND:
      return "File not found";
    case B_FILE_EXISTS:
      return "File exists";
    case B_ENTRY_NOT_FOUND:
      return "No such file or directory";
    case B_NAME_TOO_LONG:
      return "File name too long";
    case B_NOT_A_DIRECTORY:
      return "Not a directory";
    case B_DIRECTORY_NOT_EMPTY:
      return "Directory not empty";
    case B_DEVICE_FULL:
      return "No space left on device";
    case B_READ_ONLY_DEVICE:
      return "Read-only file system";
    case B_IS_A_DIRECTORY:
      return "Is a directory";
    case B_NO_MORE_FDS:
      return "Too many open files";
    case B_CROSS_DEVICE_LINK:
      return "Cross-device link";
    case B_LINK_LIMIT:
      return "Too many symbolic links";
    case B_BUSTED_PIPE:
      return "Broken pipe";
    case B_UNSUPPORTED_FS:
      return "Unsupported file system";
    case B_NOT_INDEXED:
      return "Attribute is not indexed";
    default:
      return "Unknown error";
  }
}
