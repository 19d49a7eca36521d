#pragma once

// Where the highest or the lowest set bit of a word is, in one instruction
// where the compiler offers it.

#include <cstdint>

namespace lexorn {

// The number of zero bits above the highest one; `bits` is not zero.
inline unsigned leadingZeros(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_clzll(bits));
#else
  unsigned zeros = 0;
  for (std::uint64_t top = std::uint64_t{1} << 63; (bits & top) == 0; top >>= 1)
    ++zeros;
  return zeros;
#endif
}

// The lowest set bit's place; `bits` is not zero.
inline unsigned trailingZeros(std::uint32_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctz(bits));
#else
  unsigned zeros = 0;
  for (; (bits & 1) == 0; bits >>= 1)
    ++zeros;
  return zeros;
#endif
}

inline unsigned trailingZeros(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned zeros = 0;
  for (; (bits & 1) == 0; bits >>= 1)
    ++zeros;
  return zeros;
#endif
}

} // namespace lexorn
