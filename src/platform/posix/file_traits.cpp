#include "platform/file_traits.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// The answers of a POSIX system that has none of Linux's extras.
namespace lexorn::traits {

bool hasAttributes(int) { return false; }
bool dropAttributes(int) { return true; }
bool copyInodeFlags(int, int) { return true; }
bool reserveBlocks(int, std::uint64_t, std::uint64_t) { return true; }
bool overwriteFits(int, std::uint64_t, std::uint64_t) { return true; }
void startWriteBack(int, std::uint64_t, std::uint64_t) {}

int moveWithoutReplacing(int folder, const char *from, const char *to) {
  if (linkat(folder, from, folder, to, 0) != 0)
    return errno;
  unlinkat(folder, from, 0);
  return 0;
}

// Without a sync of one file system, every file system.
int syncFileSystem(int) {
  ::sync();
  return 0;
}

bool cloneInto(int, int) { return false; }

} // namespace lexorn::traits
