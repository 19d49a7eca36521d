#include "machine/byte_search.h"
#include "wordlist/node_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace lexorn::testing {
namespace {

std::size_t firstMismatchByBytes(const std::string &a, const std::string &b, std::size_t from,
                                 std::size_t limit) {
  while (from < limit && a[from] == b[from])
    ++from;
  return from;
}

// Every limit up to 136 bytes (the 64-, sixteen- and eight-byte steps, the last
// eight bytes and the byte loop), every start below it, and a difference at
// every place, also before the start, where it must not count.
TEST(FirstMismatch, AgreesWithAByteLoop) {
  for (std::size_t limit = 0; limit <= 136; ++limit) {
    const std::string a(limit, 'x');
    for (std::size_t from = 0; from <= limit; ++from) {
      EXPECT_EQ(firstMismatch(a.data(), a.data(), from, limit), limit);
      for (std::size_t at = 0; at < limit; ++at) {
        for (const char other : {'\0', 'y', '\xff'}) {
          std::string b = a;
          b[at] = other;
          // Two differences: the first counts unless it lies before `from`.
          if (at + 3 < limit)
            b[at + 3] = other;
          EXPECT_EQ(firstMismatch(a.data(), b.data(), from, limit),
                    firstMismatchByBytes(a, b, from, limit))
              << "limit " << limit << ", from " << from << ", at " << at;
        }
      }
    }
  }
}

// Every size up to 40 bytes (the sixteen-byte step, the two loads of eight
// or of four, the byte loop), the wanted byte at every place, a second one
// after it, and the bytes beside the buffer that must not count.
TEST(FindByte, AgreesWithAByteLoop) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string buffer(size + 2, '\n'); // the wanted byte just outside on both sides
    char *begin = &buffer[1];
    std::fill(begin, begin + size, 'a');
    EXPECT_EQ(findByte(begin, size, '\n'), nullptr) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const std::size_t second : {at, size - 1}) {
        std::fill(begin, begin + size, '\x8a'); // differs from '\n' in one bit
        begin[at] = '\n';
        begin[second] = '\n';
        EXPECT_EQ(findByte(begin, size, '\n'), begin + at) << size << " " << at;
      }
    }
  }
}

} // namespace
} // namespace lexorn::testing
