#include "platform/output_file.h"
#include "output_file_opening.h"

#include "platform/memory.h"
#include "windows_error.h"
#include "windows_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {

bool isRegularFile(int descriptor) {
  struct _stat64 status;
  return _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

// Opens `path` for writing as _wopen(path, _O_WRONLY | _O_BINARY |
// _O_NOINHERIT) would, sharing it as that shares it, with `disposition`
// OPEN_EXISTING or CREATE_NEW; -1, with the reason in `error` and the
// system's code kept, where it fails.
int openForWriting(const wchar_t *path, DWORD disposition, SystemError &error) {
  const HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = windowsError(GetLastError());
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    error = errno;
    CloseHandle(handle);
  }
  return descriptor;
}

} // namespace

bool openToOverwrite(OutputFile &file, const char *path, bool &created) {
  created = false;
  const system::WidePath wide(path);
  if (wide.get() == nullptr)
    return file.adopt(-1, wide.error(), false, false);
  SystemError error;
  int descriptor = openForWriting(wide.get(), OPEN_EXISTING, error);
  if (descriptor < 0 && error == ENOENT) {
    descriptor = openForWriting(wide.get(), CREATE_NEW, error);
    created = descriptor >= 0;
  }
  return file.adopt(descriptor, error, descriptor >= 0 && isRegularFile(descriptor), false);
}

bool openExisting(OutputFile &file, const char *path) {
  const system::WidePath wide(path);
  if (wide.get() == nullptr)
    return file.adopt(-1, wide.error(), false, false);
  SystemError error;
  const int descriptor = openForWriting(wide.get(), OPEN_EXISTING, error);
  return file.adopt(descriptor, error, descriptor >= 0 && isRegularFile(descriptor), false);
}

bool createNew(OutputFile &file, const wchar_t *path, const char *existing) {
  if (path == nullptr)
    return file.adopt(-1, ENOMEM, false, false);
  // The old file's access rights from the start, where it has any: until the
  // move gives it those rights anyway, the new file would otherwise carry
  // what its folder hands down, which may let in more users.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  DWORD bytes = 0;
  void *rights = nullptr;
  if (existing != nullptr) {
    const system::WidePath old(existing);
    if (old.get() == nullptr)
      return file.adopt(-1, old.error(), false, false);
    if (!GetFileSecurityW(old.get(), DACL_SECURITY_INFORMATION, nullptr, 0, &bytes) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      rights = allocateBytes(bytes);
      if (rights == nullptr)
        return file.adopt(-1, ENOMEM, false, false);
      if (GetFileSecurityW(old.get(), DACL_SECURITY_INFORMATION, rights, bytes, &bytes))
        attributes.lpSecurityDescriptor = rights;
    }
  }
  const HANDLE handle =
      CreateFileW(path, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = GetLastError();
  freeBytes(rights);
  if (handle == INVALID_HANDLE_VALUE)
    return file.adopt(-1, windowsError(error), false, false);
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    const int reason = errno;
    CloseHandle(handle);
    DeleteFileW(path);
    return file.adopt(-1, reason, false, false);
  }
  return file.adopt(descriptor, 0, true, false);
}

bool OutputFile::openDescriptor(int number) {
  descriptor_ = _dup(number);
  if (descriptor_ < 0)
    return fail(errno);
  regular_ = isRegularFile(descriptor_);
  return true;
}

// The blocks of a file that must grow are allocated before a byte is
// written, with its end where it is: when they are not there the file stays
// as it was, and a process ended during the write leaves no zero-filled
// tail.  Where the file system cannot allocate ahead, nothing is reserved.
bool OutputFile::reserve(std::uint64_t size) {
  if (!regular_ || size == 0)
    return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
  LARGE_INTEGER nowhere{}, start{}, end{};
  if (!SetFilePointerEx(handle, nowhere, &start, FILE_CURRENT) || !GetFileSizeEx(handle, &end))
    return fail(windowsError(GetLastError()));
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = start.QuadPart + static_cast<LONGLONG>(size);
  // A smaller allocation than the file's size would cut the file.
  if (allocation.AllocationSize.QuadPart <= end.QuadPart)
    return true;
  if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation))
    return true;
  // Only the answer that the blocks are not there stops the write; a file
  // system or an emulation that cannot allocate ahead is written as it is.
  const DWORD error = GetLastError();
  const bool full = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
                    error == ERROR_NOT_ENOUGH_QUOTA;
  return !full || fail(windowsError(error));
}

long OutputFile::writeSome(int descriptor, const char *bytes, std::size_t size) {
  return _write(descriptor, bytes, static_cast<unsigned int>(size));
}

bool OutputFile::cutTo(std::uint64_t size) {
  if (!regular_)
    return true;
  const errno_t failed = _chsize_s(descriptor_, static_cast<__int64>(size));
  return failed == 0 || fail(failed);
}

bool OutputFile::sync() {
  if (!regular_ || descriptor_ < 0)
    return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
  return FlushFileBuffers(handle) || fail(windowsError(GetLastError()));
}

// Windows writes back by itself; nothing to start.
void OutputFile::wrote(std::size_t) {}

bool OutputFile::closeDescriptor(int descriptor) { return _close(descriptor) == 0; }

} // namespace lexorn
