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

// The lowest set bit's place; `bits` (32 or 64 bits wide) is not zero.
template <typename Bits> inline unsigned trailingZeros(Bits bits) {
  static_assert(sizeof(Bits) == 4 || sizeof(Bits) == 8, "a 32-bit or a 64-bit word");
#if defined(__GNUC__)
  if constexpr (sizeof(Bits) == 4)
    return static_cast<unsigned>(__builtin_ctz(bits));
  else
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned zeros = 0;
  for (; (bits & 1) == 0; bits >>= 1)
    ++zeros;
  return zeros;
#endif
}

} // namespace lexorn
