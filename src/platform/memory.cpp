#include "memory.h"

#include "faults.h"

#include <cstdlib>

// The portable part: every allocation through the C library.  Large blocks
// and a call's block are each platform's (linux/memory.cpp, which marks
// them for huge pages, and memory_plain.cpp).

namespace lexorn {

void *allocateBytes(std::size_t size) noexcept {
  if (faults::allocationFails())
    return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void *allocateZeroedBytes(std::size_t size) noexcept {
  if (faults::allocationFails())
    return nullptr;
  return std::calloc(size == 0 ? 1 : size, 1);
}

void freeBytes(void *block) noexcept { std::free(block); }

void *reallocateBytes(void *block, std::size_t size) noexcept {
  if (faults::allocationFails())
    return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void freeLargeBlock(void *block) noexcept { std::free(block); }

} // namespace lexorn
