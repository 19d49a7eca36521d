#pragma once

// The first place of a byte in a buffer, searched sixteen bytes at a time
// with SSE2 where the target has it and eight at a time elsewhere.  The C
// library's memchr is fast on some runtimes and a byte loop on others (Wine's
// msvcrt among them); the word-file loader runs this search over every byte
// it reads.  Beside it: whether any of three bytes is there, in one pass, and
// every place of a byte in 32 bytes as a bit mask.

#include "bit_scan.h"
#include "out_of_line.h"
#include "sse2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

namespace byte_search {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The lanes of `word` that hold `lanes`' byte, as their high bits; exact up
// to the first such lane, which is all a search needs.  `Word` is 32 or 64
// bits wide: a 32-bit target takes the narrow one in one register.
template <typename Word> inline Word matches(Word word, Word lanes) {
  word ^= lanes;
  return (word - static_cast<Word>(kOnes)) & ~word & static_cast<Word>(kHighs);
}

template <typename Word> inline Word load(const char *at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The first `byte` in a stretch of sizeof(Word) to 2 * sizeof(Word) bytes,
// from a load at its start and one at its end, which may overlap.
template <typename Word>
inline const char *findInTwoLoads(const char *at, std::size_t size, char byte) {
  const Word lanes = static_cast<Word>(kOnes) * static_cast<unsigned char>(byte);
  if (const Word first = matches(load<Word>(at), lanes))
    return at + trailingZeros(first) / 8;
  const char *last = at + size - sizeof(Word);
  if (const Word second = matches(load<Word>(last), lanes))
    return last + trailingZeros(second) / 8;
  return nullptr;
}

// Fewer than sixteen bytes, such as a whole word of a list: a few loads
// instead of a loop byte by byte.  Eight bytes or more take two 64-bit
// loads, or on 32-bit targets two pairs of 32-bit ones, which cost a 32-bit
// target less than one pair of 64-bit words.  On 32-bit targets out of the
// search's loop, so that a long search, which seldom gets here, keeps its
// few registers.
#if UINTPTR_MAX <= 0xFFFFFFFFu
LEXORN_OUT_OF_LINE
#endif
inline const char *findInShort(const char *at, std::size_t size, char byte) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (size >= 8) {
    if constexpr (sizeof(void *) >= 8)
      return findInTwoLoads<std::uint64_t>(at, size, byte);
    if (const char *hit = findInTwoLoads<std::uint32_t>(at, 8, byte))
      return hit;
    return findInTwoLoads<std::uint32_t>(at + size - 8, 8, byte);
  }
  if (size >= 4)
    return findInTwoLoads<std::uint32_t>(at, size, byte);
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
    if (byte_search::matches(byte_search::load<std::uint64_t>(at), lanes) != 0)
      break;
#endif
  return byte_search::findInShort(at, static_cast<std::size_t>(end - at), byte);
}

inline char *findByte(char *begin, std::size_t size, char byte) {
  return const_cast<char *>(findByte(static_cast<const char *>(begin), size, byte));
}

#if LEXORN_SSE2
// The places of `byte` in as many bytes from `at` as a machine word has bits
// (64 on 64-bit targets, 32 on 32-bit ones, where a mask of 64 would take
// two registers) into `places`, bit i for byte i, unless any of three other
// bytes is among them: false then.  One load of each 16 bytes serves both,
// where a search for the three first would read the bytes twice.
using ByteMask = std::uintptr_t;
constexpr std::size_t kByteMaskBytes = sizeof(ByteMask) * 8;
inline bool byteMaskUnlessAny(const char *at, char byte, char a, char b, char c, ByteMask &places) {
  const __m128i wanted = _mm_set1_epi8(byte);
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  const __m128i third = _mm_set1_epi8(c);
  ByteMask mask = 0;
  __m128i others = _mm_setzero_si128();
  for (std::size_t i = 0; i < kByteMaskBytes / 16; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * i));
    const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    mask |= static_cast<ByteMask>(found) << (16 * i);
    const __m128i firstTwo =
        _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second));
    others = _mm_or_si128(others, _mm_or_si128(firstTwo, _mm_cmpeq_epi8(block, third)));
  }
  places = mask;
  return _mm_movemask_epi8(others) == 0;
}
#endif

} // namespace lexorn
