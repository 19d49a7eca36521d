#pragma once

#include "machine/lent_threads.h"
#include "sorted_list_builder.h"
#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

// Sorts the `count` nodes from `start` on, handing them to `out` in order:
// by the radix sort, or, for short lists and where its scratch cannot be
// had, by the merge sort.  `Sink` is SortedListBuilder or SortedChain.  The
// radix sort of a whole list takes the threads of `lent`, where not null.
template <typename Sink>
void sortNodes(ListCursor start, std::size_t count, const ListTuning &tuning, KeptScratch &scratch,
               Sink &out, const LentThreads *lent = nullptr);

} // namespace lexorn
