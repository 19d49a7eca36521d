#include "memory.h"

// Where the system offers no huge pages to ask for: large blocks and a
// call's block are ordinary ones.

namespace lexorn {

void *allocateLargeBlock(std::size_t size) noexcept { return allocateBytes(size); }

void *allocateCallBlock(std::size_t size) noexcept { return allocateBytes(size); }

} // namespace lexorn
