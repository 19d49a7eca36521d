#include "platform/input_file.h"
#include "input_file_opening.h"

#include "windows_error.h"
#include "windows_path.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace lexorn {

bool InputFile::open(const char *path) {
  const system::WidePath wide(path);
  if (wide.get() == nullptr)
    return adopt(nullptr, wide.error());
  return openWide(*this, wide.get());
}

bool openWide(InputFile &file, const wchar_t *path) {
  // Shared as fopen(path, "rb") shares it.  Backup semantics open a folder
  // too, so that a folder is known by what it is, not guessed from a refusal.
  const HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return file.adopt(nullptr, windowsError(GetLastError()));
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return file.adopt(nullptr, EISDIR);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    const int error = errno;
    CloseHandle(handle);
    return file.adopt(nullptr, error);
  }
  std::FILE *stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) {
    const int error = errno;
    _close(descriptor);
    return file.adopt(nullptr, error);
  }
  return file.adopt(stream, 0);
}

} // namespace lexorn
