#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace lexorn {

// Every allocation of the library goes through these two, so that running out
// of memory is a null pointer on one path, never an exception.
void *allocateBytes(std::size_t size) noexcept;
void freeBytes(void *block) noexcept;
// A block of allocateBytes() grown or shrunk to `size`, its bytes kept; null,
// with the block as it was, when memory runs out.  A large block is moved by
// the system's page tables where it can, so that it is never held twice.
void *reallocateBytes(void *block, std::size_t size) noexcept;
// The same, its bytes zero.  A large block comes zeroed from the system, so
// only the pages written take memory, where a memset would take them all.
void *allocateZeroedBytes(std::size_t size) noexcept;

// A large block for many small objects, released with freeLargeBlock().  Where
// the system offers it, the block is aligned and marked for huge pages, which
// makes random access over hundreds of megabytes much cheaper.
void *allocateLargeBlock(std::size_t size) noexcept;
void freeLargeBlock(void *block) noexcept;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A block that a call frees before it returns, released with freeBytes().
// Where the C runtime would map a block of this size afresh on every call,
// and unmap it after (glibc on 32-bit targets, above 512 KiB), one of up to
// 8 MiB is a large block instead, rounded up to whole huge pages: the call
// then faults in a few large pages rather than thousands of small ones.
void *allocateCallBlock(std::size_t size) noexcept;

// `count` objects of a type that needs no destruction, default-initialised
// (left as they are, for a plain type) in one block of allocateBytes();
// `at` is null where it cannot be had.
template <typename T> class HeapArray {
public:
  static_assert(std::is_trivially_destructible_v<T>, "the block is freed as bytes");
  explicit HeapArray(std::size_t count) noexcept
      : at(count <= static_cast<std::size_t>(-1) / sizeof(T)
               ? static_cast<T *>(allocateBytes(count * sizeof(T)))
               : nullptr) {
    for (std::size_t i = 0; at != nullptr && i < count; ++i)
      new (&at[i]) T;
  }
  ~HeapArray() { freeBytes(at); }
  HeapArray(const HeapArray &) = delete;
  HeapArray &operator=(const HeapArray &) = delete;

  T *const at;
};

} // namespace lexorn
