#pragma once

#include <cstdint>

// What the POSIX file code asks of the system beyond POSIX itself: things
// that Linux has (extended attributes, inode flags, block reservation, early
// write-back, a move that never replaces, a sync of one file system) and
// that other systems answer plainly.  All of them work on descriptors,
// so that nothing here looks a path up again.
namespace lexorn::traits {

// Whether the file has extended attributes, and with them an ACL or a label.
bool hasAttributes(int descriptor);
// Removes every extended attribute, such as a folder's default ACL handed
// down to a new file; false when one stays.
bool dropAttributes(int descriptor);
// Gives `to` the inode flags of `from` (append-only, no-dump, synchronous,
// no-atime, ...); false when they cannot be made the same.
bool copyInodeFlags(int from, int to);

// Reserves the blocks of `bytes` bytes from `start` without changing the
// size; true where the file system cannot reserve.  errno on failure.
bool reserveBlocks(int descriptor, std::uint64_t start, std::uint64_t bytes);
// Whether the old data of the file from `start` for `bytes` can be written
// over: true, but on btrfs, where a block written over takes a new one and
// a reservation holds only the blocks that the file lacks, false when the
// blocks of that range that are shared (with a snapshot or a reflinked copy,
// which keeps the old ones) exceed the free space.  The file's own blocks
// come free as they are written over.
bool overwriteFits(int descriptor, std::uint64_t start, std::uint64_t bytes);
// Starts writing the given range to the disk without waiting for it, so
// that the sync at the end finds most of it done.
void startWriteBack(int descriptor, std::uint64_t start, std::uint64_t bytes);
// Renames `from` to `to` within one folder only when `to` does not exist:
// 0, or the errno (EEXIST when something stands at `to`).
int moveWithoutReplacing(int folder, const char *from, const char *to);
// Syncs the whole file system that holds the open file: 0, or -1 with errno.
int syncFileSystem(int descriptor);
// Replaces the first bytes of `to` with all of `from` by sharing its blocks
// (a reflink), which needs no free space; false where the file system
// cannot.
bool cloneInto(int to, int from);

} // namespace lexorn::traits
