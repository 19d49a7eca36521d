#if defined(_WIN32)
#define _CRT_RAND_S // rand_s(), the C runtime's door to the system's random source
#endif

#include "file_replacement.h"

#include "input_file.h"
#include "memory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
#endif

namespace lexorn {

namespace {

constexpr char kTemporaryTag[] = ".lexorn-";
constexpr char kTemporaryEnd[] = ".tmp";
constexpr std::size_t kRandomDigits = 16;
constexpr int kNameAttempts = 16;
constexpr std::size_t kCopyBufferBytes = std::size_t{64} << 10;

char *copyOf(const char *text) {
  const std::size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(allocateBytes(size));
  if (copy != nullptr)
    std::memcpy(copy, text, size);
  return copy;
}

// Where the name of the file begins in a path.
const char *nameIn(const char *path) {
  const char *name = path;
  for (const char *at = path; *at != '\0'; ++at) {
#if defined(_WIN32)
    if (*at == '\\' || *at == ':')
      name = at + 1;
#endif
    if (*at == '/')
      name = at + 1;
  }
  return name;
}

std::uint64_t randomNumber() {
  std::uint64_t number = 0;
#if defined(_WIN32)
  unsigned int high = 0, low = 0;
  if (rand_s(&high) == 0 && rand_s(&low) == 0)
    return std::uint64_t{high} << 32 | low;
  number = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
#else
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
  number =
      static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(std::time(nullptr));
#endif
  // Without the system's source the name is only unlikely to be taken; the
  // exclusive create still refuses anything planted there.
  static std::uint64_t counter = 0;
  return number ^ reinterpret_cast<std::uintptr_t>(&number) ^ (++counter * 0x9E3779B97F4A7C15u);
}

// Writes ".NAME.lexorn-XXXXXXXXXXXXXXXX.tmp" after the folder part of
// `target` into `out`, which has room for it.
void writeTemporaryName(const char *target, char *out) {
  const char *name = nameIn(target);
  const std::size_t folderBytes = static_cast<std::size_t>(name - target);
  std::memcpy(out, target, folderBytes);
  out += folderBytes;
  *out++ = '.';
  const std::size_t nameBytes = std::strlen(name);
  std::memcpy(out, name, nameBytes);
  out += nameBytes;
  std::memcpy(out, kTemporaryTag, sizeof kTemporaryTag - 1);
  out += sizeof kTemporaryTag - 1;
  std::uint64_t number = randomNumber();
  for (std::size_t i = 0; i < kRandomDigits; ++i, number >>= 4)
    *out++ = "0123456789abcdef"[number & 15];
  std::memcpy(out, kTemporaryEnd, sizeof kTemporaryEnd);
}

std::size_t temporaryNameBytes(const char *target) {
  return std::strlen(target) + 1 + sizeof kTemporaryTag - 1 + kRandomDigits + sizeof kTemporaryEnd;
}

// Failures to create the temporary file after which writing the target in
// place is what the user would have had before: the folder refuses new
// names, or the name is too long.  Any other failure (a full disk, no
// descriptors left) would hit the in-place write as well, after it had
// truncated the old file, so it fails the call instead.
bool inPlaceWillDo(int error) {
  return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EROFS ||
         error == ENOENT || error == ENOTDIR;
}

} // namespace

// What stands at the path now.
struct FileReplacement::Target {
  enum Kind { missing, regularFile, other } kind = other;
  const char *path = nullptr; // where the bytes go: the path, or a link's file
#if !defined(_WIN32)
  struct stat status = {};
  char resolved[PATH_MAX] = {};
#endif

  void look(const char *given) {
    path = given;
#if defined(_WIN32)
    // Opened for nothing but a look, so that a device such as NUL or CON
    // shows what it is.
    const HANDLE handle =
        CreateFileA(given, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      kind = GetLastError() == ERROR_FILE_NOT_FOUND ? missing : other;
      return;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool plain = GetFileType(handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes &
                        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    CloseHandle(handle);
    kind = plain ? regularFile : other;
#else
    if (stat(given, &status) != 0) {
      // A link to nowhere is left to the in-place write, which creates its
      // file as before.
      struct stat link;
      kind = errno == ENOENT && lstat(given, &link) != 0 ? missing : other;
      return;
    }
    kind = S_ISREG(status.st_mode) ? regularFile : other;
    struct stat link;
    if (kind == regularFile && lstat(given, &link) == 0 && S_ISLNK(link.st_mode)) {
      if (realpath(given, resolved) == nullptr)
        kind = other;
      else
        path = resolved;
    }
#endif
  }
};

FileReplacement::~FileReplacement() {
  if (temporary_ != nullptr)
    dropTemporary();
  freeBytes(target_);
}

bool FileReplacement::open(const char *path) {
  Target target;
  target.look(path);
  if (target.kind == Target::regularFile) {
    // The process must be allowed to write the file itself, not only its
    // folder: a replacement would otherwise get past a read-only file.
    OutputFile probe;
    if (!probe.openExisting(target.path))
      return false;
    probe.close();
  }
  target_ = copyOf(target.path);
  if (target_ == nullptr)
    return false;
  targetExisted_ = target.kind == Target::regularFile;
  if (target.kind != Target::other) {
    switch (createTemporary(target)) {
    case created:
      return true;
    case failed:
      return false;
    case useInPlace:
      break;
    }
  }
  return file_.openInPlace(target_);
}

FileReplacement::TemporaryResult FileReplacement::createTemporary(const Target &target) {
  const std::size_t bytes = temporaryNameBytes(target_);
#if defined(_WIN32)
  // The calls with 8-bit paths take no more than this.
  if (bytes > MAX_PATH)
    return useInPlace;
#endif
  temporary_ = static_cast<char *>(allocateBytes(bytes));
  if (temporary_ == nullptr)
    return failed;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    writeTemporaryName(target_, temporary_);
    if (file_.createNew(temporary_)) {
      if (targetExisted_)
        keepOwnerAndMode(target);
      return created;
    }
    if (file_.error() != EEXIST)
      break;
  }
  const bool inPlace = file_.error() != EEXIST && inPlaceWillDo(file_.error());
  freeBytes(temporary_);
  temporary_ = nullptr;
  return inPlace ? useInPlace : failed;
}

void FileReplacement::keepOwnerAndMode(const Target &target) {
#if defined(_WIN32)
  // The move keeps the old file's attributes and access rights.
  (void)target;
#else
  // The owner first: changing it may clear the set-id bits.
  const int descriptor = file_.descriptor();
  if (fchown(descriptor, target.status.st_uid, target.status.st_gid) != 0)
    (void)!fchown(descriptor, static_cast<uid_t>(-1), target.status.st_gid);
  (void)!fchmod(descriptor, target.status.st_mode & 07777);
#endif
}

bool FileReplacement::write(const char *bytes, std::size_t size) {
  return file_.write(bytes, size);
}

bool FileReplacement::commit() {
  if (temporary_ == nullptr)
    return file_.close();
  if (!file_.close()) {
    dropTemporary();
    return false;
  }
  if (moveOverTarget()) {
    freeBytes(temporary_);
    temporary_ = nullptr;
    return true;
  }
  const bool copied = moveMayBeCopied() && copyOverTarget();
  dropTemporary();
  return copied;
}

bool FileReplacement::moveOverTarget() {
#if defined(_WIN32)
  if (targetExisted_ &&
      ReplaceFileA(target_, temporary_, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  moveError_ = GetLastError();
  // ReplaceFileA needs the old file; one removed meanwhile is simply gone.
  if (MoveFileExA(temporary_, target_, MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  if (!targetExisted_)
    moveError_ = GetLastError();
  return false;
#else
  if (std::rename(temporary_, target_) == 0)
    return true;
  moveError_ = errno;
  return false;
#endif
}

// A target that another process holds open (Windows) or that is mounted
// over (POSIX) refuses the move but takes writes, as it did before.
bool FileReplacement::moveMayBeCopied() const {
#if defined(_WIN32)
  return moveError_ == ERROR_SHARING_VIOLATION || moveError_ == ERROR_ACCESS_DENIED ||
         moveError_ == ERROR_LOCK_VIOLATION || moveError_ == ERROR_UNABLE_TO_REMOVE_REPLACED ||
         moveError_ == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
#else
  return moveError_ == EBUSY;
#endif
}

// Copies the finished temporary file into the target in place.
bool FileReplacement::copyOverTarget() {
  char *buffer = static_cast<char *>(allocateBytes(kCopyBufferBytes));
  if (buffer == nullptr)
    return false;
  InputFile in;
  OutputFile out;
  bool ok = in.open(temporary_) && out.openInPlace(target_);
  while (ok && !in.atEnd()) {
    std::size_t got = 0;
    ok = in.read(buffer, kCopyBufferBytes, got) && out.write(buffer, got);
  }
  ok = out.isOpen() && out.close() && ok;
  freeBytes(buffer);
  return ok;
}

void FileReplacement::dropTemporary() {
  if (file_.isOpen())
    file_.close();
  std::remove(temporary_);
  freeBytes(temporary_);
  temporary_ = nullptr;
}

} // namespace lexorn
