#pragma once

#include <cstddef>

namespace lexorn {

// Every allocation of the library goes through these two, so that running out
// of memory is a null pointer on one path, never an exception.
void *allocateBytes(std::size_t size) noexcept;
void freeBytes(void *block) noexcept;
// The same, its bytes zero.  A large block comes zeroed from the system, so
// only the pages written take memory, where a memset would take them all.
void *allocateZeroedBytes(std::size_t size) noexcept;

// A large block for many small objects, released with freeLargeBlock().  Where
// the system offers it, the block is aligned and marked for huge pages, which
// makes random access over hundreds of megabytes much cheaper.
void *allocateLargeBlock(std::size_t size) noexcept;
void freeLargeBlock(void *block) noexcept;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

} // namespace lexorn
