#pragma once

// The first place of a byte in a buffer, searched sixteen bytes at a time
// with SSE2 where the target has it and eight at a time elsewhere.  The C
// library's memchr is fast on some runtimes and a byte loop on others (Wine's
// msvcrt among them); the word-file loader runs this search over every byte
// it reads.

#include "bit_scan.h"
#include "sse2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// A pointer to the first `byte` in [begin, begin + size), or null.
inline const char *findByte(const char *begin, std::size_t size, char byte) {
  const char *at = begin;
  const char *end = begin + size;
#if LEXORN_SSE2
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; end - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (hits != 0)
      return at + trailingZeros(hits);
  }
#else
  // A word with a zero byte where the word XOR the wanted byte in every lane
  // has one.
  const std::uint64_t lanes = 0x0101010101010101ull * static_cast<unsigned char>(byte);
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word ^= lanes;
    if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0)
      break;
  }
#endif
  for (; at < end; ++at)
    if (*at == byte)
      return at;
  return nullptr;
}

inline char *findByte(char *begin, std::size_t size, char byte) {
  return const_cast<char *>(findByte(static_cast<const char *>(begin), size, byte));
}

} // namespace lexorn
