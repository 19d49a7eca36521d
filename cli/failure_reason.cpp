/*
 * Finds out why a path cannot be read or written by probing it, and returns the system's message,
 * or an empty string when no probe finds a cause. The checks go from cheap to costly: status,
 * directory, opening, and for outputs the space left. Failures travel as errno values until
 * reason() makes them text.
 */
#include "failure_reason.h"

#include "lexorn.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#define LEXORN_STAT _stat
#define LEXORN_STAT_T struct _stat
#define LEXORN_OPEN _open
#define LEXORN_CLOSE _close
#define LEXORN_ACCESS _access
constexpr int kWriteOnly = _O_WRONLY | _O_BINARY;
constexpr int kMayWrite = 2;
#else
#include <atomic>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#define LEXORN_STAT stat
#define LEXORN_STAT_T struct stat
#define LEXORN_OPEN ::open
#define LEXORN_CLOSE ::close
#define LEXORN_ACCESS ::access
// Non-blocking, so that a FIFO with no reader answers at once.
constexpr int kWriteOnly = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
constexpr int kMayWrite = W_OK;
#endif

namespace lexorn::cli {

namespace {

std::string reason(int error) { return error == 0 ? std::string() : std::strerror(error); }

bool isDirectory(const LEXORN_STAT_T &status) { return (status.st_mode & S_IFMT) == S_IFDIR; }

// Keeps the separator: "/tmp/x.ini" gives "/tmp/", and a bare name gives ".". On Windows a colon
// also ends the folder, so "C:x" gives "C:".
std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of(
#if defined(_WIN32)
      "/\\:"
#else
      "/"
#endif
  );
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash + 1);
}

// Whether the folder that would hold a new file refuses it.
int folderError(const std::string &folder) {
  LEXORN_STAT_T status;
  if (LEXORN_STAT(folder.c_str(), &status) != 0)
    return errno;
  if (!isDirectory(status))
    return ENOTDIR;
  return LEXORN_ACCESS(folder.c_str(), kMayWrite) == 0 ? 0 : errno;
}

#if !defined(_WIN32)
// The size of the INI text the output was to get: the library writes it once
// more, into a pipe that is only counted.
std::uint64_t textSize(const std::string &prefix) {
  int ends[2];
  // A result of 0 means that the size is unknown, and spaceError() then reports nothing.
  if (pipe(ends) != 0)
    return 0;
  std::atomic<std::uint64_t> counted{0};
  // The reader must run alongside the writer: a pipe holds little, and a longer text would block
  // makeLexorn() for good.
  std::thread counter([&] {
    char buffer[65536];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;)
      if (got > 0)
        counted += static_cast<std::uint64_t>(got);
      else if (errno != EINTR)
        break;
  });
  const std::string writeEnd = "/dev/fd/" + std::to_string(ends[1]);
  const bool written = makeLexorn(writeEnd.c_str(), prefix.c_str()) > 0;
  // Must come before join(): the reader sees the end of the data only once the write end is
  // closed.
  close(ends[1]);
  counter.join();
  close(ends[0]);
  return written ? counted.load() : 0;
}

// A full disk or a file-size limit, either of which the text would pass.
int spaceError(const std::string &folder, const std::string &prefix) {
  const std::uint64_t size = textSize(prefix);
  if (size == 0)
    return 0;
  struct statvfs disk {};
  // Widened before multiplying, so the product cannot overflow a 32-bit type. Exactly enough room
  // passes.
  if (statvfs(folder.c_str(), &disk) == 0 &&
      static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < size)
    return ENOSPC;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < size)
    return EFBIG;
  return 0;
}
#else
// Here only a completely full disk is reported; the size of the text is not measured.
int spaceError(const std::string &folder, const std::string &) {
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) && available.QuadPart == 0)
    return ENOSPC;
  return 0;
}
#endif

} // namespace

std::string whyUnreadable(const std::string &path) {
  LEXORN_STAT_T status;
  if (LEXORN_STAT(path.c_str(), &status) != 0)
    return reason(errno);
  // Tested before opening, since on some systems fopen() succeeds in opening a directory for
  // reading.
  if (isDirectory(status))
    return reason(EISDIR);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return reason(errno);
  std::fclose(file);
  return "";
}

std::string whyUnwritable(const std::string &path, const std::string &prefix) {
  const std::string folder = folderOf(path);
  LEXORN_STAT_T status;
  int error = 0;
  if (LEXORN_STAT(path.c_str(), &status) != 0) {
    // A missing file is normal for an output, so its folder decides; any other status error is
    // itself the reason.
    error = errno == ENOENT ? folderError(folder) : errno;
  } else if (isDirectory(status)) {
    error = EISDIR;
  } else {
    // Opened for writing without truncation, so that nothing changes.
    const int descriptor = LEXORN_OPEN(path.c_str(), kWriteOnly);
    if (descriptor < 0)
      error = errno;
    else
      LEXORN_CLOSE(descriptor);
  }
  // Left until last because on POSIX systems it generates the whole text again.
  if (error == 0)
    error = spaceError(folder, prefix);
  return reason(error);
}

} // namespace lexorn::cli
