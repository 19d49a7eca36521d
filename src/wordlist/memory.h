#pragma once

#include <cstddef>

namespace lexorn {

// Every allocation of the library goes through these two, so that running out
// of memory is a null pointer on one path, never an exception.
void *allocateBytes(std::size_t size) noexcept;
void freeBytes(void *block) noexcept;

} // namespace lexorn
