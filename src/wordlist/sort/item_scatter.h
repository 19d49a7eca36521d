#pragma once

#include "sort_layout.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

// A stable scatter by a digit, from both ends of the items at once: the
// front ones fill each part from its start, the back ones from its end.
// Two chains of counts instead of one let the stores of items with the
// same digit overlap.
template <typename DigitOf>
inline void scatterFromBothEnds(const SortItem *from, SortItem *to, std::size_t count,
                                DigitOf digitOf, std::uint32_t *starts, std::uint32_t *ends) {
  std::size_t front = 0;
  std::size_t back = count;
  for (; back - front >= 2; ++front) {
    --back;
    const SortItem &first = from[front];
    const SortItem &last = from[back];
    to[starts[digitOf(first)]++] = first;
    to[--ends[digitOf(last)]] = last;
  }
  if (front < back)
    to[starts[digitOf(from[front])]] = from[front];
}

} // namespace lexorn
