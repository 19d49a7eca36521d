#pragma once

// The last word on items whose keys tie past every reload of the in-cache
// sort: an LCP merge sort, which compares the entries themselves.

#include "sort_layout.h"
#include "stable_merge.h"
#include "wordlist/node_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// A stable merge sort of items whose entries agree on their first
// `known` bytes, by comparison of the entries.  Each item's key holds,
// while it runs, how many bytes its entry shares with the one before it in
// its run, so that a comparison starts where they part, or is not needed:
// of two heads, the one that shares more with the entry last taken comes
// first.
template <typename Entries>
void lcpMergeSort(const Entries &entries, SortItem *items, SortItem *spare, std::size_t count,
                  std::size_t known) {
  for (std::size_t i = 0; i < count; ++i)
    items[i].key = known;
  auto merge = [&entries](SortItem *left, SortItem *middle, SortItem *end, SortItem *out) {
    SortItem *right = middle;
    // How much each head shares with the item last put out.
    std::uint64_t leftShared = left->key;
    std::uint64_t rightShared = right != end ? right->key : 0;
    while (left != middle && right != end) {
      bool takeLeft;
      if (leftShared != rightShared) {
        takeLeft = leftShared > rightShared;
      } else {
        const Difference d = differenceFrom(entries.data(left->index), entries.size(left->index),
                                            entries.data(right->index), entries.size(right->index),
                                            static_cast<std::size_t>(leftShared));
        takeLeft = d.order <= 0;
        if (takeLeft)
          rightShared = d.at;
        else
          leftShared = d.at;
      }
      if (takeLeft) {
        *out = *left++;
        out->key = leftShared;
        leftShared = left != middle ? left->key : 0;
      } else {
        *out = *right++;
        out->key = rightShared;
        rightShared = right != end ? right->key : 0;
      }
      ++out;
    }
    // The first of the rest keeps what it shares with the last put out.
    if (left != middle) {
      left->key = leftShared;
      std::memcpy(out, left, static_cast<std::size_t>(middle - left) * sizeof(SortItem));
    }
    if (right != end) {
      right->key = rightShared;
      std::memcpy(out, right, static_cast<std::size_t>(end - right) * sizeof(SortItem));
    }
  };
  SortItem *sorted = mergePasses(items, spare, count, 1, merge);
  if (sorted != items)
    std::memcpy(items, sorted, count * sizeof(SortItem));
}

} // namespace lexorn
