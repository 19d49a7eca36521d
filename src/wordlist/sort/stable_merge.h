#pragma once

// The stable insertion sort and merges that the radix sort and the merge
// sort share.

#include <cstddef>
#include <cstdint>

namespace lexorn {

// Sorts a few items by insertion, keeping equal ones in their order.
// `placed(items, j)` learns where each item went, in the same pass.
template <typename T, typename Less, typename Placed>
void insertionSort(T *items, std::size_t count, Less less, Placed &&placed) {
  for (std::size_t i = 1; i < count; ++i) {
    const T item = items[i];
    std::size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j)
      items[j] = items[j - 1];
    items[j] = item;
    placed(items, j);
  }
}

template <typename T, typename Less> void insertionSort(T *items, std::size_t count, Less less) {
  insertionSort(items, count, less, [](const T *, std::size_t) {});
}

// One of two items, chosen by a mask, not a branch: which side wins a merge
// step is a coin toss, and compilers tend to turn a conditional copy into a
// jump.
template <typename T> const T *pick(bool second, const T *first, const T *other) {
  const std::uintptr_t mask = 0 - static_cast<std::uintptr_t>(second);
  return reinterpret_cast<const T *>((reinterpret_cast<std::uintptr_t>(other) & mask) |
                                     (reinterpret_cast<std::uintptr_t>(first) & ~mask));
}

// Merges two sorted stretches into `out`; of equal items the left one, the
// earlier, comes first.
template <typename T, typename Less>
void mergeStable(const T *left, const T *leftEnd, const T *right, const T *rightEnd, T *out,
                 Less less) {
  // As many steps as the shorter stretch has items are taken from both ends
  // at once, the least item to the front and the greatest to the back: two
  // chains of steps that do not wait for each other.  In that many steps no
  // end can run out of a side, which would take every item of the side.
  // The front and the back never meet, as they take at most all items.
  const std::ptrdiff_t leftItems = leftEnd - left;
  const std::ptrdiff_t rightItems = rightEnd - right;
  T *outEnd = out + leftItems + rightItems;
  for (std::ptrdiff_t steps = leftItems < rightItems ? leftItems : rightItems; steps != 0;
       --steps) {
    const bool takeRight = less(*right, *left);
    *out++ = *pick(takeRight, left, right);
    right += takeRight;
    left += !takeRight;
    const bool takeLeft = less(rightEnd[-1], leftEnd[-1]);
    *--outEnd = *pick(takeLeft, rightEnd - 1, leftEnd - 1);
    leftEnd -= takeLeft;
    rightEnd -= !takeLeft;
  }
  // The middle, where the stretches differ in length.
  while (left != leftEnd && right != rightEnd) {
    const bool takeRight = less(*right, *left);
    *out++ = *pick(takeRight, left, right);
    right += takeRight;
    left += !takeRight;
  }
  while (left != leftEnd)
    *out++ = *left++;
  while (right != rightEnd)
    *out++ = *right++;
}

// Merges sorted runs of `width` items in `from`, pairs of neighbours at a
// time, between `from` and `to` until one run is left; returns the array
// that holds it.  `merge(left, middle, end, out)` merges [left, middle) and
// [middle, end) into `out`.
template <typename T, typename Merge>
T *mergePasses(T *from, T *to, std::size_t count, std::size_t width, Merge merge) {
  for (; width < count; width *= 2) {
    for (std::size_t begin = 0; begin < count; begin += 2 * width) {
      const std::size_t middle = begin + width < count ? begin + width : count;
      const std::size_t end = begin + 2 * width < count ? begin + 2 * width : count;
      merge(from + begin, from + middle, from + end, to + begin);
    }
    T *swap = from;
    from = to;
    to = swap;
  }
  return from;
}

} // namespace lexorn
