#include "platform/memory.h"

#include "platform/faults.h"

#include <cstdlib>
#include <sys/mman.h>

// Large blocks aligned and marked for huge pages, and a call's block on
// them where glibc would map it afresh on every call.

namespace lexorn {

void *allocateLargeBlock(std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
  if (size >= kHugePageBytes && size % kHugePageBytes == 0) {
    if (faults::allocationFails())
      return nullptr;
    void *block = nullptr;
    if (posix_memalign(&block, kHugePageBytes, size) != 0)
      return nullptr;
    // Only a hint: without huge pages the block works the same.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
  }
#endif
  return allocateBytes(size);
}

void *allocateCallBlock(std::size_t size) noexcept {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // glibc maps a block above its threshold, which rises to the size of each
  // mapped block freed, but no higher than this.
  constexpr std::size_t kMappedAbove =
      sizeof(void *) == 4 ? std::size_t{512} << 10 : std::size_t{32} << 20;
  // Past a few huge pages the faults saved are a small part of a call that
  // fills such a block, and some sorts of that size ran 4 to 8% slower on
  // huge pages (timed beside small ones on a virtual machine).
  constexpr std::size_t kMostOnHugePages = 4 * kHugePageBytes;
  if (size > kMappedAbove && size <= kMostOnHugePages)
    return allocateLargeBlock((size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes);
#endif
  return allocateBytes(size);
}

} // namespace lexorn
