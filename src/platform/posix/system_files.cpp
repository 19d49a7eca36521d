#include "platform/system_files.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

namespace lexorn {

namespace system {

const char *nameIn(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

std::uint64_t randomNumber() {
  std::uint64_t number = 0;
#if defined(__linux__)
  if (getrandom(&number, sizeof number, 0) == static_cast<ssize_t>(sizeof number))
    return number;
#endif
  if (std::FILE *source = std::fopen("/dev/urandom", "rb")) {
    const bool got = std::fread(&number, sizeof number, 1, source) == 1;
    std::fclose(source);
    if (got)
      return number;
  }
  // Without the system's source the name is only unlikely to be taken; the
  // exclusive create still refuses anything planted there.
  static std::uint64_t counter = 0;
  number =
      static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(std::time(nullptr));
  return number ^ reinterpret_cast<std::uintptr_t>(&number) ^ (++counter * 0x9E3779B97F4A7C15u);
}

void removeFile(const char *path) { unlink(path); }

} // namespace system

} // namespace lexorn
