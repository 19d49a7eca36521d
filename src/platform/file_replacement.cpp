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

// How a failure to create the temporary file stands: the folder refuses
// new names or the name is too long, or no inode or quota is left for a
// second file; anything else (no descriptors left, an I/O error, memory)
// is no reason to think the target would fare better.
StepOutcome creationOutcome(int error) {
  if (error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EROFS ||
      error == ENOENT || error == ENOTDIR)
    return StepOutcome::refused;
  if (error == ENOSPC
#if defined(EDQUOT)
      || error == EDQUOT
#endif
  )
    return StepOutcome::noRoom;
  return StepOutcome::other;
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
  forgetTemporary();
  return false;
}

bool FileReplacement::startWay(WriteWay way) {
  way_ = way;
  if (way == WriteWay::refuseFolder)
    return fail(EISDIR);
  return takeSteps(firstStep(way), false);
}

bool FileReplacement::startOnDescriptor() {
  step_ = WriteStep::finishInPlace;
  return file_.reserve(size_) || fail(file_.error());
}

bool FileReplacement::takeSteps(WriteStep step, bool textWritten) {
  while (!ends(step)) {
    if (needsText(step) && !textWritten) {
      step_ = step;
      return true;
    }
    step = nextStep(way_, step, take(step));
  }
  if (step == WriteStep::keepTemporary) {
    forgetTemporary();
    return false;
  }
  dropTemporary();
  return step == WriteStep::done;
}

StepOutcome FileReplacement::take(WriteStep step) {
  constexpr StepOutcome ok = StepOutcome::ok, other = StepOutcome::other;
  switch (step) {
  case WriteStep::createTemporary:
    return createTemporary(way_ == WriteWay::replace) ? ok : creationOutcome(error_);
  case WriteStep::openInPlace:
    return startInPlace() ? ok : other;
  case WriteStep::finishTemporary:
    return finishTemporary();
  case WriteStep::moveTemporary: {
    const StepOutcome moved = moveOverTarget();
    if (moved == ok)
      forgetTemporary(); // it is the target now
    return moved;
  }
  case WriteStep::syncFolder:
    return syncFolder();
  case WriteStep::copyInPlace:
    return openAndReserveInPlace() && copyTemporaryInPlace() ? ok : other;
  case WriteStep::restoreTarget: {
    // A failure reports what the move met: the text is still whole.
    const SystemError lost = error_;
    if (openAndReserveInPlace() && copyTemporaryInPlace())
      return ok;
    error_ = lost;
    return other;
  }
  case WriteStep::finishInPlace:
    return (staged_ ? finishStaged() : finishInPlace()) ? ok : other;
  case WriteStep::done:
  case WriteStep::fail:
  case WriteStep::keepTemporary:
    break;
  }
  return other;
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

bool FileReplacement::commit() { return takeSteps(step_, true); }

// The data reaches the disk before the name does, so that a crash after
// the move finds the new text, not an empty file.
StepOutcome FileReplacement::finishTemporary() {
  const bool identityKept = way_ != WriteWay::replace || keepIdentity();
  if (!file_.sync() || !file_.close()) {
    fail(file_.error());
    return StepOutcome::other;
  }
  return identityKept ? StepOutcome::ok : StepOutcome::refused;
}

// The private copy is whole: now the target takes it.
bool FileReplacement::finishStaged() {
  const bool closed = file_.close() || fail(file_.error());
  file_.take(into_);
  const bool copied = closed && copyTemporaryInPlace();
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

void FileReplacement::forgetTemporary() {
  freeBytes(temporary_);
  temporary_ = nullptr;
}

void FileReplacement::dropTemporary() {
  if (temporary_ == nullptr)
    return;
  if (file_.isOpen())
    file_.close();
  removeTemporary();
  forgetTemporary();
}

} // namespace lexorn
