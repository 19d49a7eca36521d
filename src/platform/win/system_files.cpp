#define _CRT_RAND_S // rand_s(), the C runtime's door to the system's random source

#include "platform/system_files.h"

#include "windows_path.h"

#include <cstdlib>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace system {

// A colon ends the drive part only ("C:words.ini"); one after a name is a
// stream's, and stays part of the name.
const char *nameIn(const char *path) {
  const char *name = path;
  for (const char *at = path; *at != '\0'; ++at)
    if (*at == '\\' || *at == '/' || (*at == ':' && at == path + 1))
      name = at + 1;
  return name;
}

std::uint64_t randomNumber() {
  unsigned int high = 0, low = 0;
  if (rand_s(&high) == 0 && rand_s(&low) == 0)
    return std::uint64_t{high} << 32 | low;
  static std::uint64_t counter = 0;
  const std::uint64_t number = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  return number ^ (++counter * 0x9E3779B97F4A7C15u);
}

// A temporary file that took a read-only attribute from the old file's
// access rights must still go.
void removeFile(const char *path) {
  const WidePath wide(path);
  if (wide.get() != nullptr && !DeleteFileW(wide.get()) && GetLastError() == ERROR_ACCESS_DENIED &&
      SetFileAttributesW(wide.get(), FILE_ATTRIBUTE_NORMAL))
    DeleteFileW(wide.get());
}

} // namespace system

} // namespace lexorn
