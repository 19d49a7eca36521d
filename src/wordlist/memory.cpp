/*
 * Passes requests to malloc and free unless the fault hook refuses first.
 */
#include "memory.h"

#include "faults.h"

#include <cstdlib>

namespace lexorn {

void *allocateBytes(std::size_t size) noexcept {
  if (faults::allocationFails())
    return nullptr;
  // malloc(0) may return null, which would read as exhaustion.
  return std::malloc(size == 0 ? 1 : size);
}

void freeBytes(void *block) noexcept { std::free(block); }

} // namespace lexorn
