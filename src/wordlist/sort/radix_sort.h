#pragma once

#include "machine/lent_threads.h"
#include "sorted_list_builder.h"
#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

// Sorts the `count` nodes of the list from `start` on, stably, and hands them
// to `out` in order, in a scratch block from `scratch`.  False, with the
// nodes untouched, where its scratch cannot be had.  `Sink` is SortedListBuilder
// or SortedChain.  A whole list's sort takes the threads of `lent`, where
// not null.
template <typename Sink>
bool radixSort(ListCursor start, std::size_t count, const ListTuning &tuning, KeptScratch &scratch,
               Sink &out, const LentThreads *lent = nullptr);

} // namespace lexorn
