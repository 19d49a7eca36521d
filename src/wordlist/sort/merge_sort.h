#pragma once

#include "sorted_list_builder.h"
#include "wordlist/word_list.h"

namespace lexorn {

// A stable merge sort of the `count` nodes of a list from `start` on that
// hands them to `out` in order.  It needs no memory beyond fixed static
// scratch, so it is what sort() falls back on.  `Sink` is SortedListBuilder or
// SortedChain.
template <typename Sink>
void mergeSort(ListCursor start, std::size_t count, const ListTuning &tuning, Sink &out);

} // namespace lexorn
