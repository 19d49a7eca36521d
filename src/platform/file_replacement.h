#pragma once

#include "file_replacement_state.h" // each platform's, from its own folder
#include "output_file.h"
#include "write_plan.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

class InputFile;

// Whether `name` is one that a replacement of `target` gives its temporary
// file, both names within one folder: a program that finds one beside a
// target it writes knows that an earlier write of it was cut short.
bool isTemporaryNameFor(const char *name, const char *target);

// Writes a file at a path, either by replacing it or by writing it in place,
// whichever keeps what the file is, and never in a way that a plain
// fopen(path, "w") by the same process would have refused.  What it finds
// at the path is gathered per platform; chooseWriteWay() decides the way,
// and nextStep() which step follows each outcome of another (write_plan.h):
// open() takes the steps up to the text, commit() the rest.  Each platform
// takes a step with its own calls and classifies its own errors.
//
// The path is looked up once: on POSIX systems its folder is opened and
// every later step names the target relative to that folder, and an
// existing target is opened (with O_CREAT, so that the kernel's protection
// of sticky folders applies as it does to fopen) and held open to the end.
//
// Replacing: the new bytes go to a temporary file created exclusively beside
// the target, under an unguessable name that begins with a dot and the
// target's name and ends in ".lexorn-XXXXXXXXXXXXXXXX.tmp".  For an existing
// target it is open to its owner only until the last byte is written; then
// it gets the old file's group and mode, its data is synced to the disk,
// what the old file is (mode, owner, links, change time) is read again and
// given again where it changed meanwhile, and commit() moves it over the
// target in one step, after checking that the name still leads to the file
// that was looked up; the folder is synced after the move.  Until then the
// old file stays as it was, and a replacement that is dropped removes its
// temporary file.  A new target gets what fopen() gives, and is moved only
// to a name that is still free, or over what appeared there where the
// folder lets it; what appeared is never written through.
//
// Writing in place: where a replacement would lose what the file is or give
// it to another user (a second hard link, another owner, extended
// attributes or an ACL, inode flags a new file cannot get; on Windows a
// reparse point or a stream), where the path is a symbolic link (written
// through by the system, as fopen() does), and where the system refuses the
// temporary file (a folder that takes no new name, no inode or quota left, a
// name too long) or the move of an existing target (a sticky folder, a busy
// or mounted-over target), the target itself is written.  Its blocks are
// reserved first, and on POSIX systems the whole text goes to a private file
// beside it first, where the folder takes one and it fits, so that a failing
// disk shows before the old file is touched; then the target is written from
// its start, cut to its new size and synced.  A path whose spelling names a
// descriptor of the process (descriptorNamedBy()) is opened by the system
// like any other, and, where that open leads to the same file, written at
// the descriptor's offset (at its end when it was opened for appending).
// Devices and FIFOs are opened and written as fopen() would.
class FileReplacement {
public:
  // The random hexadecimal digits of a temporary file's name.
  static constexpr std::size_t kTemporaryRandomDigits = 16;

  FileReplacement() = default;
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;
  ~FileReplacement();

  // Prepares to write exactly `size` bytes.  False when the target cannot
  // be written: an empty path, a folder, a missing folder, a file the
  // process may not write, a text that does not fit, or memory running out.
  // Nothing is changed then.
  bool open(const char *path, std::uint64_t size);
  bool write(const char *bytes, std::size_t size);
  // Closes the file and puts it in place; false, with the old file as it
  // was (or, where the system lost it during the move, the new one), when
  // that fails.
  bool commit();

  // The system's error number of the last failure.
  SystemError error() const { return error_; }

private:
  bool fail(SystemError error);

  // Platform parts: the look, the primitives the steps use, and the
  // classification of the platform's own errors.
  // Looks the path up and starts the write that its target takes, through
  // startWay() or startOnDescriptor().
  bool inspectAndStart(const char *path);
  // Creates `name` beside the target, exclusively, into file_: open to this
  // process only when `privately`, otherwise as fopen() would create it.
  bool createFile(const char *name, bool privately);
  // Opens the target into file_, to be written over from its start; a
  // missing one is created (createdInPlace_).
  bool openInPlace();
  // Whether a private copy of the text can be written first (a regular
  // file whose folder takes one).
  bool mayStage() const;
  // Gives the finished temporary file what the target is; false when only
  // a write in place keeps that.
  bool keepIdentity();
  // Moves the finished temporary file to the target's name: over the file
  // that was looked at while the name still leads to it, or to a name that
  // was free where nothing else has taken it.
  StepOutcome moveOverTarget();
  StepOutcome syncFolder();
  // The finished temporary file, from its start.
  bool openTemporaryToRead(InputFile &in);
  // Gives file_ the bytes of the temporary file by sharing its blocks,
  // where the file system can.
  bool cloneTemporary();
  void removeTemporary();
  void removeCreatedTarget();
  // Lets go of what the platform part holds open.
  void release();

  // Shared parts.
  bool keepName(const char *name, std::size_t bytes);
  bool createTemporary(bool privately);
  // Starts the write that chooseWriteWay() gave: its steps up to the text.
  bool startWay(WriteWay way);
  // Starts writing the caller's own descriptor, open in file_.
  bool startOnDescriptor();
  // Takes the plan's steps from `step` on, until one needs the text that
  // is not yet written, or the write ends; false when it failed.
  bool takeSteps(WriteStep step, bool textWritten);
  StepOutcome take(WriteStep step);
  bool startInPlace();
  StepOutcome finishTemporary();
  bool openAndReserveInPlace();
  bool finishInPlace();
  bool finishStaged();
  bool copyTemporaryInPlace();
  void dropTemporary();
  // Forgets the temporary file's name, leaving the file where it is.
  void forgetTemporary();

  OutputFile file_;           // what the bytes go to now
  OutputFile into_;           // the target, while the text goes to a private copy
  char *target_ = nullptr;    // the target's path (POSIX: its name in folder_)
  char *temporary_ = nullptr; // null when writing in place directly
  std::uint64_t size_ = 0;
  WriteWay way_ = WriteWay::create;
  WriteStep step_ = WriteStep::fail; // the step that waits for the text
  bool createdInPlace_ = false;      // a file that the in-place write created
  bool cutAtEnd_ = false;            // an in-place write over an old file's bytes
  bool staged_ = false;              // the text goes to a private copy first
  SystemError error_;
  FileReplacementState native_; // what the platform part holds
};

} // namespace lexorn
