#pragma once

#include "machine/bit_scan.h"
#include "machine/sse2.h"
#include "node.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// An entry's bytes read as integers that order like them, and the
// comparisons built on them.

namespace lexorn {

// Eight bytes as an integer that orders like the bytes do.
inline std::uint64_t loadBigEndian(const char *bytes) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
#else
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word = word << 8 | static_cast<unsigned char>(bytes[i]);
  return word;
#endif
}

// The first eight bytes as an integer that orders like the bytes do.
inline std::uint64_t leadingKey(const Node *node) { return loadBigEndian(node->data()); }

// Bytes `offset` to `offset + 7` of an entry as a big-endian word, zero past
// its end, reading only stored bytes.
inline std::uint64_t keyAt(const Node *node, std::size_t offset) {
  const std::size_t size = node->size();
  const char *data = node->data();
  if (size >= offset + 8)
    return loadBigEndian(data + offset);
  if (size <= offset)
    return 0;
  if (size >= 8)
    return loadBigEndian(data + size - 8) << (8 * (offset + 8 - size));
  // Every node stores eight bytes, zero past the entry.
  return loadBigEndian(data) << (8 * offset);
}

// The leading bytes that fill a machine word, as an integer that orders like
// them: eight on 64-bit targets, four on 32-bit ones, where a word compares
// in one instruction and a pair of them with a pointer fits the registers.
using WordKey = std::uintptr_t;
constexpr std::size_t kWordKeyBytes = sizeof(WordKey);

inline WordKey leadingWordKey(const Node *node) {
  if constexpr (kWordKeyBytes == 8) {
    return static_cast<WordKey>(loadBigEndian(node->data()));
  } else {
    std::uint32_t word;
    std::memcpy(&word, node->data(), sizeof word);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<WordKey>(__builtin_bswap32(word));
#else
    return static_cast<WordKey>(loadBigEndian(node->data()) >> 32);
#endif
  }
}

// The first byte of an entry, or 0 for the empty entry.
inline unsigned leadingByte(const Node *node) {
  return static_cast<unsigned char>(node->data()[0]);
}

// Three-way byte order of two entries known to agree on their first
// `known` bytes, or on all bytes of the shorter one where it is shorter.
inline int compareFrom(const Node *a, const Node *b, std::size_t known) {
  const std::size_t common = a->size() < b->size() ? a->size() : b->size();
  if (common > known) {
    int order = std::memcmp(a->data() + known, b->data() + known, common - known);
    if (order != 0)
      return order;
  }
  return a->size() < b->size() ? -1 : a->size() > b->size() ? 1 : 0;
}

// The first place from `from` on, below `limit`, where two byte strings
// differ, or `limit` where none does.  Both hold at least `limit` bytes.
// Sixteen or eight bytes at a time, without the C library: on some runtimes
// memcmp is a byte loop.
inline std::size_t firstMismatch(const char *a, const char *b, std::size_t from,
                                 std::size_t limit) {
#if LEXORN_SSE2
  // Long equal stretches 64 bytes a step, with one mask for all four
  // quarters; the place of a difference is then found sixteen at a time.
  for (; from + 64 <= limit; from += 64) {
    const auto *aBytes = reinterpret_cast<const __m128i *>(a + from);
    const auto *bBytes = reinterpret_cast<const __m128i *>(b + from);
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(aBytes), _mm_loadu_si128(bBytes)),
                      _mm_cmpeq_epi8(_mm_loadu_si128(aBytes + 1), _mm_loadu_si128(bBytes + 1))),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(aBytes + 2), _mm_loadu_si128(bBytes + 2)),
                      _mm_cmpeq_epi8(_mm_loadu_si128(aBytes + 3), _mm_loadu_si128(bBytes + 3))));
    if (_mm_movemask_epi8(same) != 0xffff)
      break;
  }
  for (; from + 16 <= limit; from += 16) {
    const __m128i aBytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + from));
    const __m128i bBytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + from));
    const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(aBytes, bBytes)));
    if (same != 0xffff)
      return from + trailingZeros(~same);
  }
#endif
  for (; from + 8 <= limit; from += 8) {
    const std::uint64_t differing = loadBigEndian(a + from) ^ loadBigEndian(b + from);
    if (differing != 0)
      return from + leadingZeros(differing) / 8;
  }
  if (from < limit && limit >= 8) {
    // The last eight bytes below `limit`, without those before `from`.
    const std::size_t window = limit - 8;
    const std::uint64_t differing = (loadBigEndian(a + window) ^ loadBigEndian(b + window)) &
                                    (~std::uint64_t{0} >> (8 * (from - window)));
    return differing == 0 ? limit : window + leadingZeros(differing) / 8;
  }
  while (from < limit && a[from] == b[from])
    ++from;
  return from;
}

// How far entries agree with a first one, taken one by one: the prefix all
// of them share, and whether every one is the first over again.  All agree
// on their first `known` bytes.
class SharedPrefixOf {
public:
  SharedPrefixOf(const char *first, std::size_t size, std::size_t known)
      : first_(first), firstSize_(size), known_(known), length_(size) {}

  void add(const char *data, std::size_t size) {
    sameSizes_ = sameSizes_ && size == firstSize_;
    length_ = firstMismatch(first_, data, known_, size < length_ ? size : length_);
  }

  std::size_t length() const { return length_; }
  bool allEqual() const { return sameSizes_ && length_ == firstSize_; }

private:
  const char *first_;
  std::size_t firstSize_;
  std::size_t known_;
  std::size_t length_;
  bool sameSizes_ = true;
};

// Where two entries that agree before `from` first differ, and their order.
struct Difference {
  std::size_t at; // the length of their common prefix
  int order;      // negative, zero or positive as the first is before, equal or after
};

inline Difference differenceFrom(const char *a, std::size_t aSize, const char *b, std::size_t bSize,
                                 std::size_t from) {
  const std::size_t common = aSize < bSize ? aSize : bSize;
  const std::size_t at = from < common ? firstMismatch(a, b, from, common) : common;
  if (at < common)
    return Difference{
        at, static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]) ? -1 : 1};
  return Difference{at, aSize < bSize ? -1 : aSize > bSize ? 1 : 0};
}

// Most entries are words of a few bytes, for which a call of the C library
// costs more than the work; on 32-bit targets, with their position-
// independent calls, much more.  Every node stores at least eight bytes,
// zero after the entry, so that short entries compare as whole words.
inline bool sameEntry(const Node *a, const Node *b) {
  const std::uint32_t size = a->size();
  if (size != b->size())
    return false;
  if (size <= Node::kKeyBytes)
    return leadingKey(a) == leadingKey(b);
  if (size <= 2 * Node::kKeyBytes)
    return leadingKey(a) == leadingKey(b) && loadBigEndian(a->data() + size - Node::kKeyBytes) ==
                                                 loadBigEndian(b->data() + size - Node::kKeyBytes);
  return std::memcmp(a->data(), b->data(), size) == 0;
}

// Three-way byte order of two entries.  Equal keys are equal first eight
// bytes, or equal entries of fewer: no entry holds a NUL, so the padding of
// one shorter than eight bytes could not match a longer entry's bytes.
inline int compareEntries(const Node *a, const Node *b) {
  const std::uint64_t aKey = leadingKey(a);
  const std::uint64_t bKey = leadingKey(b);
  if (aKey != bKey)
    return aKey < bKey ? -1 : 1;
  return differenceFrom(a->data(), a->size(), b->data(), b->size(), Node::kKeyBytes).order;
}

} // namespace lexorn
