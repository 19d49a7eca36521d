#include "wordlist/node_keys.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace lexorn::testing
