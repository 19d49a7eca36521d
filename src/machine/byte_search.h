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

namespace byte_search {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The lanes of `word` that hold `lanes`' byte, as their high bits; exact up
// to the first such lane, which is all a search needs.
inline std::uint64_t matches(std::uint64_t word, std::uint64_t lanes) {
  word ^= lanes;
  return (word - kOnes) & ~word & kHighs;
}

inline std::uint64_t load(const char *at, std::size_t bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, bytes);
  return word;
}

// The first `byte` in a stretch of `bytes` (eight or four) to `2 * bytes`
// bytes, from a load at its start and one at its end.
// Fewer than sixteen bytes, such as a whole word of a list: two loads that
// may overlap, of eight bytes or of four, instead of a loop byte by byte.
template <std::size_t bytes>
inline const char *findInTwoLoads(const char *at, std::size_t size, std::uint64_t lanes) {
  constexpr std::uint64_t mask = bytes == 8 ? ~0ull : 0xffffffffull;
  if (const std::uint64_t first = matches(load(at, bytes), lanes) & mask)
    return at + trailingZeros(first) / 8;
  const char *last = at + size - bytes;
  if (const std::uint64_t second = matches(load(last, bytes), lanes) & mask)
    return last + trailingZeros(second) / 8;
  return nullptr;
}

inline const char *findInShort(const char *at, std::size_t size, char byte) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t lanes = kOnes * static_cast<unsigned char>(byte);
  if (size >= 8)
    return findInTwoLoads<8>(at, size, lanes);
  if (size >= 4)
    return findInTwoLoads<4>(at, size, lanes);
#endif
  for (const char *end = at + size; at < end; ++at)
    if (*at == byte)
      return at;
  return nullptr;
}

} // namespace byte_search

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
  const std::uint64_t lanes = byte_search::kOnes * static_cast<unsigned char>(byte);
  for (; end - at >= 16; at += 8)
    if (byte_search::matches(byte_search::load(at, 8), lanes) != 0)
      break;
#endif
  return byte_search::findInShort(at, static_cast<std::size_t>(end - at), byte);
}

inline char *findByte(char *begin, std::size_t size, char byte) {
  return const_cast<char *>(findByte(static_cast<const char *>(begin), size, byte));
}

} // namespace lexorn
