#include "file_replacement.h"

#include "cancellation_held.h"
#include "input_file.h"
#include "memory.h"
#include "system_files.h"

#include <cerrno>
#include <cstring>

namespace lexorn {

namespace {

constexpr char kTemporaryTag[] = ".lexorn-";
constexpr char kTemporaryEnd[] = ".tmp";
constexpr std::size_t kRandomDigits = FileReplacement::kTemporaryRandomDigits;
constexpr int kNameAttempts = 16;
constexpr std::size_t kCopyBufferBytes = std::size_t{64} << 10;

// Writes ".NAME.lexorn-XXXXXXXXXXXXXXXX.tmp" after the folder part of
// `target` into `out`, which has room for it.
void writeTemporaryName(const char *target, char *out) {
  const char *name = system::nameIn(target);
  const std::size_t folderBytes = static_cast<std::size_t>(name - target);
  std::memcpy(out, target, folderBytes);
  out += folderBytes;
  *out++ = '.';
  const std::size_t nameBytes = std::strlen(name);
  std::memcpy(out, name, nameBytes);
  out += nameBytes;
  std::memcpy(out, kTemporaryTag, sizeof kTemporaryTag - 1);
  out += sizeof kTemporaryTag - 1;
  std::uint64_t number = system::randomNumber();
  for (std::size_t i = 0; i < kRandomDigits; ++i, number >>= 4)
    *out++ = "0123456789abcdef"[number & 15];
  std::memcpy(out, kTemporaryEnd, sizeof kTemporaryEnd);
}

std::size_t temporaryNameBytes(const char *target) {
  return std::strlen(target) + 1 + sizeof kTemporaryTag - 1 + kRandomDigits + sizeof kTemporaryEnd;
}

// Failures to create the temporary file after which the target itself may
// still take the text: the folder refuses new names, the name is too long,
// or no inode or quota is left for a second file.  Anything else (no
// descriptors left, an I/O error) fails the call.
bool inPlaceMayWork(int error) {
  return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EROFS ||
         error == ENOENT || error == ENOTDIR || error == ENOSPC
#if defined(EDQUOT)
         || error == EDQUOT
#endif
      ;
}

} // namespace

bool isTemporaryNameFor(const char *name, const char *target) {
  const std::size_t targetBytes = std::strlen(target);
  const std::size_t tagBytes = sizeof kTemporaryTag - 1, endBytes = sizeof kTemporaryEnd - 1;
  if (std::strlen(name) != 1 + targetBytes + tagBytes + kRandomDigits + endBytes ||
      name[0] != '.' || std::memcmp(name + 1, target, targetBytes) != 0)
    return false;
  const char *tag = name + 1 + targetBytes;
  const char *digits = tag + tagBytes;
  if (std::memcmp(tag, kTemporaryTag, tagBytes) != 0 ||
      std::memcmp(digits + kRandomDigits, kTemporaryEnd, endBytes) != 0)
    return false;
  for (std::size_t i = 0; i < kRandomDigits; ++i)
    if (std::strchr("0123456789abcdef", digits[i]) == nullptr || digits[i] == '\0')
      return false;
  return true;
}

// Nothing here may act on a cancel: the clean-up runs when a failed call
// returns as much as when a cancelled thread unwinds.
FileReplacement::~FileReplacement() {
  const CancellationHeld held;
  if (temporary_ != nullptr)
    dropTemporary();
  if (createdInPlace_) {
    file_.close();
    into_.close();
    removeCreatedTarget();
  }
  release();
  freeBytes(target_);
}

bool FileReplacement::fail(SystemError error) {
  error_ = error;
  return false;
}

bool FileReplacement::open(const char *path, std::uint64_t size) {
  size_ = size;
  if (*path == '\0')
    return fail(ENOENT);
  return inspectAndStart(path);
}

bool FileReplacement::keepName(const char *name, std::size_t bytes) {
  target_ = static_cast<char *>(allocateBytes(bytes + 1));
  if (target_ == nullptr)
    return fail(ENOMEM);
  std::memcpy(target_, name, bytes);
  target_[bytes] = '\0';
  return true;
}

bool FileReplacement::createTemporary(bool privately) {
  temporary_ = static_cast<char *>(allocateBytes(temporaryNameBytes(target_)));
  if (temporary_ == nullptr)
    return fail(ENOMEM);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    writeTemporaryName(target_, temporary_);
    if (createFile(temporary_, privately))
      return true;
    if (file_.error() != EEXIST)
      break;
  }
  fail(file_.error());
  freeBytes(temporary_);
  temporary_ = nullptr;
  return false;
}

bool FileReplacement::startWay(WriteWay way) {
  way_ = way;
  switch (way) {
  case WriteWay::create:
  case WriteWay::replace:
    return startTemporary();
  case WriteWay::inPlace:
    return startInPlace();
  case WriteWay::refuseFolder:
    break;
  }
  return fail(EISDIR);
}

bool FileReplacement::startTemporary() {
  if (createTemporary(way_ == WriteWay::replace))
    return true;
  return error_ != EEXIST && error_ != ENOMEM && inPlaceMayWork(error_) && startInPlace();
}

// Where it can, the text goes to a private copy first, so that a full disk
// or a failing write shows before a byte of the old file is touched.
bool FileReplacement::startInPlace() {
  if (!openAndReserveInPlace())
    return false;
  if (!mayStage())
    return true;
  into_.take(file_);
  staged_ = createTemporary(true);
  // A private copy that does not fit where the target's own blocks do (a
  // full disk, a quota) is dropped: the target is written directly, as
  // fopen() would write it.
  if (staged_ && !file_.reserve(size_)) {
    dropTemporary();
    staged_ = false;
  }
  if (!staged_)
    file_.take(into_);
  return true;
}

// Opens the target without truncating it and makes sure that the whole text
// fits before a byte of the old file is touched.
bool FileReplacement::openAndReserveInPlace() {
  cutAtEnd_ = true;
  if (!openInPlace())
    return fail(file_.error());
  if (file_.reserve(size_))
    return true;
  fail(file_.error());
  file_.close();
  if (createdInPlace_)
    removeCreatedTarget();
  createdInPlace_ = false;
  return false;
}

bool FileReplacement::finishInPlace() {
  const bool cut = !cutAtEnd_ || file_.cutTo(size_) || fail(file_.error());
  const bool synced = cut && (file_.sync() || fail(file_.error()));
  const bool closed = file_.close() || fail(file_.error());
  createdInPlace_ = false;
  return cut && synced && closed;
}

bool FileReplacement::write(const char *bytes, std::size_t size) {
  return file_.write(bytes, size) || fail(file_.error());
}

bool FileReplacement::commit() {
  if (staged_) {
    // The private copy is whole: now the target takes it.
    const bool closed = file_.close() || fail(file_.error());
    file_.take(into_);
    const bool copied = closed && copyTemporaryInPlace();
    dropTemporary();
    return copied;
  }
  if (temporary_ == nullptr)
    return finishInPlace();
  const bool identityKept = way_ == WriteWay::replace ? keepIdentity() : true;
  // The data reaches the disk before the name does, so that a crash after
  // the move finds the new text, not an empty file.
  if (!file_.sync() || !file_.close()) {
    fail(file_.error());
    dropTemporary();
    return false;
  }
  Move move = identityKept ? moveOverTarget() : Move::targetKept;
  if (move == Move::moved || move == Move::movedUnsynced) {
    freeBytes(temporary_);
    temporary_ = nullptr;
    return move == Move::moved; // the text is in place, but may not survive a crash
  }
  if (move == Move::refused) {
    dropTemporary();
    return fail(EEXIST);
  }
  const int moveError = error_;
  const bool copied = move != Move::failed && openAndReserveInPlace() && copyTemporaryInPlace();
  if (move == Move::targetLost && !copied) {
    // The temporary file now holds the only copy of the text: keep it.
    freeBytes(temporary_);
    temporary_ = nullptr;
    return fail(moveError);
  }
  dropTemporary();
  return copied;
}

// Copies the finished temporary file into the target, open in file_.
bool FileReplacement::copyTemporaryInPlace() {
  if (!file_.isOpen())
    return false;
  if (cloneTemporary())
    return finishInPlace();
  char *buffer = static_cast<char *>(allocateBytes(kCopyBufferBytes));
  if (buffer == nullptr) {
    file_.close();
    return fail(ENOMEM);
  }
  InputFile in;
  bool ok = openTemporaryToRead(in) || fail(in.error());
  while (ok && !in.atEnd()) {
    std::size_t got = 0;
    ok = (in.read(buffer, kCopyBufferBytes, got) || fail(in.error())) && write(buffer, got);
  }
  freeBytes(buffer);
  if (!ok) {
    // A target that the copy itself created goes again.
    file_.close();
    if (createdInPlace_)
      removeCreatedTarget();
    createdInPlace_ = false;
    return false;
  }
  return finishInPlace();
}

void FileReplacement::dropTemporary() {
  if (temporary_ == nullptr)
    return;
  if (file_.isOpen())
    file_.close();
  removeTemporary();
  freeBytes(temporary_);
  temporary_ = nullptr;
}

} // namespace lexorn
