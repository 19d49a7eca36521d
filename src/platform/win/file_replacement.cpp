#include "platform/file_replacement.h"

#include "input_file_opening.h"
#include "output_file_opening.h"
#include "platform/faults.h"
#include "platform/input_file.h"
#include "platform/memory.h"
#include "platform/system_files.h"
#include "windows_error.h"
#include "windows_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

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

constexpr wchar_t kExtended[] = L"\\\\?\\";         // \\?\C:\words.ini
constexpr wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\"; // \\?\UNC\server\share\words.ini

bool startsWith(const wchar_t *text, const wchar_t *head) {
  return _wcsnicmp(text, head, std::wcslen(head)) == 0;
}

// Where a path's plain part begins, the same in each spelling: "C:\x" for
// "\\?\C:\x", and "server\share\x" for both "\\?\UNC\server\share\x" and
// "\\server\share\x"; `network` tells the last two from the first.
const wchar_t *plainPart(const wchar_t *path, bool &network) {
  network = true;
  if (startsWith(path, kExtendedUnc))
    return path + sizeof kExtendedUnc / sizeof(wchar_t) - 1;
  network = false;
  if (startsWith(path, kExtended))
    return path + sizeof kExtended / sizeof(wchar_t) - 1;
  network = std::wcsncmp(path, L"\\\\", 2) == 0;
  return network ? path + 2 : path;
}

bool samePath(const wchar_t *a, const wchar_t *b) {
  bool networkA = false, networkB = false;
  const wchar_t *plainA = plainPart(a, networkA), *plainB = plainPart(b, networkB);
  return networkA == networkB && _wcsicmp(plainA, plainB) == 0;
}

// The result of one of the system's path calls that fill a buffer and say
// how much room they need, in a buffer as large as it takes.  Null when the
// call fails, or when memory runs out, which `noMemory` then tells.
template <typename Call> wchar_t *pathFrom(Call call, bool &noMemory) {
  DWORD room = MAX_PATH;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto *buffer = static_cast<wchar_t *>(allocateBytes(sizeof(wchar_t) * (room + 1)));
    if (buffer == nullptr) {
      noMemory = true;
      return nullptr;
    }
    const DWORD chars = call(buffer, room);
    if (chars != 0 && chars < room)
      return buffer;
    freeBytes(buffer);
    if (chars == 0)
      return nullptr;
    room = chars + 1;
  }
  return nullptr;
}

enum class Identity { same, another, unknown };

// Whether the file at a path is known by another name than the path gives:
// reached through a symbolic link or a junction on any part of the path
// (under Wine, through a link of the host system too), or through a mapped
// or substituted drive.  A replacement would put a file at the path and cut
// it off from the file it was.  A path is the same in its plain, "\\?\" and
// UNC spellings, and past MAX_PATH.  Unknown when memory runs out.
Identity knownByAnotherName(const wchar_t *path) {
  const HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return Identity::another;
  bool noMemory = false;
  wchar_t *final =
      pathFrom([&](wchar_t *buffer,
                   DWORD room) { return GetFinalPathNameByHandleW(handle, buffer, room, 0); },
               noMemory);
  CloseHandle(handle);
  wchar_t *full = pathFrom(
      [&](wchar_t *buffer, DWORD room) { return GetFullPathNameW(path, room, buffer, nullptr); },
      noMemory);
  // Short names ("PROGRA~1") are the same file under its long name.
  wchar_t *longName =
      full == nullptr ? nullptr
                      : pathFrom([&](wchar_t *buffer,
                                     DWORD room) { return GetLongPathNameW(full, buffer, room); },
                                 noMemory);
  const wchar_t *given = longName != nullptr ? longName : full;
  const bool another = final == nullptr || given == nullptr || !samePath(final, given);
  freeBytes(final);
  freeBytes(full);
  freeBytes(longName);
  return noMemory ? Identity::unknown : another ? Identity::another : Identity::same;
}

// A path in the system's wide form, for the temporary file, whose name may
// pass MAX_PATH where the target's does not: past MAX_PATH in the "\\?\"
// spelling, which lets the wide calls go beyond it.  Null, with the reason in
// `why`, when the path cannot be converted or memory runs out.
wchar_t *extendedPathOf(const char *path, SystemError &why) {
  const system::WidePath given(path);
  if (given.get() == nullptr) {
    why = given.error();
    return nullptr;
  }
  why = ENOMEM; // what any failure from here on is
  const std::size_t chars = std::wcslen(given.get()) + 1;
  if (chars < MAX_PATH || std::wcsncmp(given.get(), L"\\\\?\\", 4) == 0) {
    auto *copy = static_cast<wchar_t *>(allocateBytes(sizeof(wchar_t) * chars));
    if (copy != nullptr)
      std::memcpy(copy, given.get(), sizeof(wchar_t) * chars);
    return copy;
  }
  const DWORD room = GetFullPathNameW(given.get(), 0, nullptr, nullptr);
  wchar_t *full =
      room == 0 ? nullptr : static_cast<wchar_t *>(allocateBytes(sizeof(wchar_t) * (room + 8)));
  const bool network = full != nullptr &&
                       GetFullPathNameW(given.get(), room, full + 8, nullptr) != 0 &&
                       std::wcsncmp(full + 8, L"\\\\", 2) == 0;
  if (full == nullptr)
    return nullptr;
  // "\\?\C:\..." or "\\?\UNC\server\...", written in front of the full path.
  wchar_t *start = network ? full + 2 : full + 4;
  std::memcpy(start, network ? L"\\\\?\\UNC" : L"\\\\?\\", sizeof(wchar_t) * (network ? 7 : 4));
  if (network)
    start[7] = L'\\';
  std::memmove(full, start, sizeof(wchar_t) * (std::wcslen(start) + 1));
  return full;
}

wchar_t *extendedPathOf(const char *path) {
  SystemError why;
  return extendedPathOf(path, why);
}

bool moveFile(const wchar_t *from, const wchar_t *to) {
  if (faults::moveFails()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// The wide names of the target and its temporary file, for the move.
struct MoveNames {
  MoveNames(const char *target, const char *temporary)
      : target(extendedPathOf(target, why)),
        temporary(this->target == nullptr ? nullptr : extendedPathOf(temporary, why)) {}
  ~MoveNames() {
    freeBytes(target);
    freeBytes(temporary);
  }
  MoveNames(const MoveNames &) = delete;
  MoveNames &operator=(const MoveNames &) = delete;
  bool ok() const { return target != nullptr && temporary != nullptr; }
  SystemError why; // where one is null
  wchar_t *target, *temporary;
};

} // namespace

bool FileReplacement::inspectAndStart(const char *path) {
  if (!keepName(path, std::strlen(path)))
    return false;
  TargetFacts facts;
  if (namesStreamOrDevice(path)) {
    facts.kind = TargetFacts::Kind::other;
    return startWay(chooseWriteWay(facts));
  }
  const system::WidePath wide(path);
  if (wide.get() == nullptr)
    return fail(wide.error());
  // Opened for nothing but a look, and without following a reparse point, so
  // that a link and a device such as NUL or CON show what they are.
  const HANDLE handle = CreateFileW(
      wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND)
      return startWay(chooseWriteWay(facts));
    facts.kind = TargetFacts::Kind::other;
    return startWay(chooseWriteWay(facts)); // which reports why the path cannot be opened
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  const bool known = disk && GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  const DWORD attributes = known ? information.dwFileAttributes : 0;
  if (!known)
    facts.kind = TargetFacts::Kind::other;
  else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    facts.kind = TargetFacts::Kind::link; // a symbolic link or a junction, written through
  else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    facts.kind = TargetFacts::Kind::folder;
  else
    facts.kind = TargetFacts::Kind::regular;
  if (facts.kind == TargetFacts::Kind::regular) {
    facts.secondLink = information.nNumberOfLinks > 1;
    const Identity identity = knownByAnotherName(wide.get());
    if (identity == Identity::unknown)
      return fail(ENOMEM);
    facts.knownElsewhere = identity == Identity::another;
  }
  const WriteWay way = chooseWriteWay(facts);
  if (way == WriteWay::replace) {
    // The replacement must not get past a file the process may not write.
    OutputFile probe;
    if (!openExisting(probe, path))
      return fail(probe.error());
    probe.close();
  }
  return startWay(way);
}

bool FileReplacement::createFile(const char *name, bool privately) {
  SystemError why;
  wchar_t *wide = extendedPathOf(name, why);
  if (wide == nullptr)
    return file_.adopt(-1, why, false, false);
  const bool created = createNew(file_, wide, privately ? target_ : nullptr);
  freeBytes(wide);
  return created;
}

bool FileReplacement::openInPlace() { return openToOverwrite(file_, target_, createdInPlace_); }

// A private copy beside the target is not written first here: a path may
// name a stream, beside which no second file can stand.
bool FileReplacement::mayStage() const { return false; }

// The move gives the new file the old one's attributes and access rights.
bool FileReplacement::keepIdentity() { return true; }

bool FileReplacement::openTemporaryToRead(InputFile &in) {
  SystemError why;
  wchar_t *wide = extendedPathOf(temporary_, why);
  const bool opened = wide != nullptr ? openWide(in, wide) : in.adopt(nullptr, why);
  freeBytes(wide);
  return opened;
}

bool FileReplacement::cloneTemporary() { return false; }

void FileReplacement::removeTemporary() {
  wchar_t *wide = extendedPathOf(temporary_);
  if (wide == nullptr) {
    system::removeFile(temporary_); // without memory, at least a short name goes
    return;
  }
  // A refused replacement may have given it the old file's read-only mark.
  if (!DeleteFileW(wide) && GetLastError() == ERROR_ACCESS_DENIED &&
      SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL))
    DeleteFileW(wide);
  freeBytes(wide);
}

void FileReplacement::removeCreatedTarget() { system::removeFile(target_); }

void FileReplacement::release() {}

StepOutcome FileReplacement::moveOverTarget() {
  const MoveNames names(target_, temporary_);
  if (!names.ok()) {
    fail(names.why);
    return StepOutcome::other;
  }
  if (way_ == WriteWay::create) {
    // A name that was free at the look: what appeared there meanwhile is
    // replaced where the system lets it be, and never written through.
    if (moveFile(names.temporary, names.target))
      return StepOutcome::ok;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
      fail(EEXIST);
      return StepOutcome::refused;
    }
    fail(windowsError(error));
    return StepOutcome::other;
  }
  DWORD error = faults::replaceError();
  if (error == 0) {
    if (ReplaceFileW(names.target, names.temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
      return StepOutcome::ok;
    error = GetLastError();
  }
  switch (error) {
  case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
  case ERROR_FILE_NOT_FOUND:
    // The old file is gone (ReplaceFileW removed it, or somebody did
    // meanwhile): the temporary file holds the only text left.
    if (moveFile(names.temporary, names.target))
      return StepOutcome::ok;
    fail(windowsError(GetLastError()));
    return StepOutcome::gone;
  case ERROR_UNABLE_TO_REMOVE_REPLACED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_ACCESS_DENIED:
  case ERROR_LOCK_VIOLATION:
    // Held open by another process: the old file stands and takes writes.
    fail(windowsError(error));
    return StepOutcome::busy;
  default:
    // A reason the move does not document.  A target that still stands is
    // replaced by a plain move, which leaves it as it was when it fails; one
    // that is gone must get the new text.
    fail(windowsError(error));
    if (moveFile(names.temporary, names.target))
      return StepOutcome::ok;
    return GetFileAttributesW(names.target) != INVALID_FILE_ATTRIBUTES ? StepOutcome::other
                                                                       : StepOutcome::gone;
  }
}

// Windows has no call that syncs a folder: a moved name is as durable as
// the file system keeps it.
StepOutcome FileReplacement::syncFolder() { return StepOutcome::ok; }

} // namespace lexorn
