#include "file_replacement.h"

#include "faults.h"
#include "input_file.h"
#include "system_files.h"
#include "windows_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {

// A path in the device namespace ("\\.\COM1") or with a stream name
// ("words.ini:backup"), where no second file can stand beside the target.
bool namesStreamOrDevice(const char *path) {
  if (std::strncmp(path, "\\\\.\\", 4) == 0)
    return true;
  if (std::strncmp(path, "\\\\?\\", 4) == 0)
    path += 4;
  const char *name = system::nameIn(path);
  if (name == path + 2 && path[1] == ':')
    return false; // "C:name"
  return std::strchr(name, ':') != nullptr;
}

// Whether the file at a path is known by another name than the path gives:
// reached through a symbolic link or a junction on any part of the path
// (under Wine, through a link of the host system too), or through a mapped
// or substituted drive.  A replacement would put a file at the path and cut
// it off from the file it was.
bool knownByAnotherName(const char *path) {
  const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return true;
  char final[MAX_PATH + 8];
  const DWORD finalBytes = GetFinalPathNameByHandleA(handle, final, sizeof final, 0);
  CloseHandle(handle);
  char full[MAX_PATH], longName[MAX_PATH];
  const DWORD fullBytes = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (finalBytes == 0 || finalBytes >= sizeof final || fullBytes == 0 || fullBytes >= sizeof full)
    return true;
  // Short names ("PROGRA~1") are the same file under its long name.
  const DWORD longBytes = GetLongPathNameA(full, longName, sizeof longName);
  const char *given = longBytes != 0 && longBytes < sizeof longName ? longName : full;
  const char *reached = std::strncmp(final, "\\\\?\\", 4) == 0 ? final + 4 : final;
  return _stricmp(reached, given) != 0;
}

bool moveFile(const char *from, const char *to) {
  if (faults::moveFails()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace

bool FileReplacement::inspectAndStart(const char *path) {
  if (!keepName(path, std::strlen(path)))
    return false;
  if (namesStreamOrDevice(path))
    return startInPlace();
  // Opened for nothing but a look, and without following a reparse point, so
  // that a link and a device such as NUL or CON show what they are.
  const HANDLE handle = CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
      return startTemporary();
    return startInPlace(); // which reports why the path cannot be opened
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  const bool known = disk && GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return fail(EISDIR);
  // A reparse point (a symbolic link, a junction) is written through, and so
  // is a file with a second hard link: a replacement would cut either off.
  if (!known || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      information.nNumberOfLinks > 1 || knownByAnotherName(path))
    return startInPlace();
  // The replacement must not get past a file the process may not write.
  {
    OutputFile probe;
    if (!probe.openExisting(path))
      return fail(probe.error());
    probe.close();
  }
  targetExisted_ = true;
  // The temporary file would need a longer name than these calls take.
  if (std::strlen(path) + 1 + 8 + 16 + 4 + 1 > MAX_PATH)
    return startInPlace();
  return startTemporary();
}

bool FileReplacement::createFile(const char *name, bool privately) {
  return file_.createNew(name, privately ? target_ : nullptr);
}

bool FileReplacement::openInPlace() { return file_.openToOverwrite(target_, createdInPlace_); }

// A private copy beside the target is not written first here: a path may
// name a stream, beside which no second file can stand.
bool FileReplacement::mayStage() const { return false; }

// The move gives the new file the old one's attributes and access rights.
bool FileReplacement::keepIdentity() { return true; }

bool FileReplacement::openTemporaryToRead(InputFile &in) { return in.open(temporary_); }

bool FileReplacement::cloneTemporary() { return false; }

void FileReplacement::removeTemporary() { system::removeFile(temporary_); }

void FileReplacement::removeCreatedTarget() { system::removeFile(target_); }

void FileReplacement::release() {}

FileReplacement::Move FileReplacement::moveOverTarget() {
  if (!targetExisted_) {
    if (moveFile(temporary_, target_))
      return Move::moved;
    const DWORD error = GetLastError();
    fail(errnoForWindowsError(error));
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Move::targetKept
                                                                            : Move::failed;
  }
  DWORD error = faults::replaceError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
    DeleteFileA(target_); // as the system does before it fails so
  if (error == 0) {
    if (ReplaceFileA(target_, temporary_, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
      return Move::moved;
    error = GetLastError();
  }
  switch (error) {
  case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
  case ERROR_FILE_NOT_FOUND:
    // The old file is gone (ReplaceFileA removed it, or somebody did
    // meanwhile): the temporary file holds the only text left.
    if (moveFile(temporary_, target_))
      return Move::moved;
    fail(errnoForWindowsError(GetLastError()));
    return Move::targetLost;
  case ERROR_UNABLE_TO_REMOVE_REPLACED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_ACCESS_DENIED:
  case ERROR_LOCK_VIOLATION:
    // Held open by another process: the old file stands and takes writes.
    fail(errnoForWindowsError(error));
    return Move::targetKept;
  default:
    // A reason the move does not document.  A target that still stands is
    // replaced by a plain move, which leaves it as it was when it fails; one
    // that is gone must get the new text.
    fail(errnoForWindowsError(error));
    if (moveFile(temporary_, target_))
      return Move::moved;
    return GetFileAttributesA(target_) != INVALID_FILE_ATTRIBUTES ? Move::failed : Move::targetLost;
  }
}

} // namespace lexorn
