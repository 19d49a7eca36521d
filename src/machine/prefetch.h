#pragma once

#include <cstddef>

namespace lexorn {

// Hints that a cache line will be read or written soon; nothing where the
// compiler has no such hint.
inline void prefetch(const void *address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// The same for a line about to be written.
inline void prefetchForWrite(const void *address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

} // namespace lexorn
