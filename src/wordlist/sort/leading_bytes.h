#pragma once

#include "wordlist/node_keys.h"

#include <cstdint>

#if UINTPTR_MAX <= 0xFFFFFFFFu && (defined(__SSE2__) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define LEXORN_LEADING_BYTES_SSE2 1
#else
#define LEXORN_LEADING_BYTES_SSE2 0
#endif

namespace lexorn {

// An entry's first sixteen bytes, zero past its end, held so that two of
// them compare in byte order in a few instructions.  Zero padding orders
// correctly because no entry holds a NUL.  `last()` is a value that no entry
// comes after; an entry of sixteen 0xFF bytes ties with it.
#if LEXORN_LEADING_BYTES_SSE2
// In an SSE2 register, each byte biased by 0x80 so that signed byte compares
// order like unsigned ones.  On 32-bit x86 the general registers are too few
// for two 64-bit words per side, while the eight vector registers sit idle.
class LeadingBytes {
public:
  LeadingBytes() = default;

  static LeadingBytes of(const Node *node) {
    const char *data = node->data();
    const std::uint32_t size = node->size();
    // Bytes 8 to 15 come from the eight ending at min(size, 16), shifted
    // down past what precedes byte 8; for entries of eight bytes or fewer
    // the shift clears them.  No byte outside the stored ones is read.
    const std::uint32_t end = size < 8 ? 8 : size > 16 ? 16 : size;
    const std::uint32_t missing = size >= 16 ? 0 : 16 - size;
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(data));
    __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(data + end - 8));
    tail = _mm_srl_epi64(tail, _mm_cvtsi32_si128(static_cast<int>(8 * missing)));
    return LeadingBytes(_mm_xor_si128(_mm_unpacklo_epi64(head, tail), _mm_set1_epi8(-128)));
  }

  static LeadingBytes last() { return LeadingBytes(_mm_set1_epi8(0x7F)); }

  // Negative, zero or positive as a orders before, with or after b.
  friend int compare(const LeadingBytes &a, const LeadingBytes &b) {
    const unsigned below =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(b.biased_, a.biased_)));
    const unsigned above =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(a.biased_, b.biased_)));
    // The first differing byte decides: the lowest bit set in either mask.
    // Each mask's lowest bit minus one is the all-ones word when it is empty.
    const unsigned firstBelow = (below & (0u - below)) - 1;
    const unsigned firstAbove = (above & (0u - above)) - 1;
    return static_cast<int>(firstAbove < firstBelow) - static_cast<int>(firstBelow < firstAbove);
  }

private:
  explicit LeadingBytes(__m128i biased) : biased_(biased) {}
  __m128i biased_;
};
#else
// As two big-endian words, which 64-bit targets hold in two registers and
// compare faster than through vector masks.
class LeadingBytes {
public:
  LeadingBytes() = default;

  static LeadingBytes of(const Node *node) {
    return LeadingBytes(leadingKey(node), keyAt(node, Node::kKeyBytes));
  }
  static LeadingBytes last() { return LeadingBytes(~std::uint64_t{0}, ~std::uint64_t{0}); }

  friend int compare(const LeadingBytes &a, const LeadingBytes &b) {
    if (a.first_ != b.first_)
      return a.first_ < b.first_ ? -1 : 1;
    return a.second_ < b.second_ ? -1 : a.second_ > b.second_ ? 1 : 0;
  }

private:
  LeadingBytes(std::uint64_t first, std::uint64_t second) : first_(first), second_(second) {}
  std::uint64_t first_;
  std::uint64_t second_;
};
#endif

} // namespace lexorn
