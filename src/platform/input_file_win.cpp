#include "input_file.h"

#include "windows_error.h"
#include "windows_path.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace lexorn {

bool InputFile::openStandardInput() {
  file_ = stdin;
  owned_ = false;
  // Text mode would drop CRs and stop at 0x1A before the loader saw them.
  _setmode(_fileno(stdin), _O_BINARY);
  return true;
}

bool InputFile::open(const char *path) {
  const system::WidePath wide(path);
  if (wide.get() == nullptr) {
    error_ = wide.error();
    return false;
  }
  return openWide(wide.get());
}

bool InputFile::openWide(const wchar_t *path) {
  // Shared as fopen(path, "rb") shares it.  Backup semantics open a folder
  // too, so that a folder is known by what it is, not guessed from a refusal.
  const HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = errnoForWindowsError(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    error_ = EISDIR;
    return false;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    error_ = errno;
    CloseHandle(handle);
    return false;
  }
  file_ = _fdopen(descriptor, "rb");
  if (file_ == nullptr) {
    error_ = errno;
    _close(descriptor);
    return false;
  }
  // The caller reads in large blocks; a stream buffer would only copy them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

} // namespace lexorn
