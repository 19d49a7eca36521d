#pragma once

#include "platform/memory.h"

#include <cstddef>
#include <cstring>

namespace lexorn {

// The radix sort's scratch block of a short list, kept by the list for its
// next sort.  The C runtime hands a block of this size back to the system
// when it is freed (glibc maps every block above 512 KiB on 32-bit targets,
// and Windows' heap decommits large free blocks), so a host that sorts short
// lists again and again would otherwise pay for fresh pages on every call.
// A block above kKeptBytes is freed at once: a long sort's scratch does not
// outlive it.
class KeptScratch {
public:
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

  struct Block {
    void *at;
    std::size_t bytes;
  };

  KeptScratch() = default;
  KeptScratch(const KeptScratch &) = delete;
  KeptScratch &operator=(const KeptScratch &) = delete;
  ~KeptScratch() { release(); }

  // A block of at least `bytes`, all zero where `zeroed`: the kept one
  // where it is large enough, else a new one in its place; a null `at` where
  // memory runs out.  A block too large to keep is one for this call alone;
  // a zeroed one stays with calloc, whose untouched pages take no memory.
  Block take(std::size_t bytes, bool zeroed) noexcept {
    if (kept_.at == nullptr || kept_.bytes < bytes) {
      release();
      if (zeroed)
        return Block{allocateZeroedBytes(bytes), bytes};
      return Block{bytes > kKeptBytes ? allocateCallBlock(bytes) : allocateBytes(bytes), bytes};
    }
    const Block block = kept_;
    kept_ = Block{nullptr, 0};
    if (zeroed)
      std::memset(block.at, 0, block.bytes);
    return block;
  }

  // Takes back the block that take() gave, to keep or to free.
  void give(Block block) noexcept {
    if (block.bytes > kKeptBytes) {
      freeBytes(block.at);
      return;
    }
    kept_ = block;
  }

  void release() noexcept {
    freeBytes(kept_.at);
    kept_ = Block{nullptr, 0};
  }

private:
  Block kept_{nullptr, 0};
};

} // namespace lexorn
