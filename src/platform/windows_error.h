#pragma once

// The errno number that stands for a Windows error code in the library's
// results, so that callers read one kind of reason on every platform.

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

inline int errnoForWindowsError(DWORD error) {
  switch (error) {
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return ENOENT;
  default:
    return EIO;
  }
}

} // namespace lexorn
