#pragma once

#include "sorted_list_builder.h"
#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

// Sorts a list made of a few runs, each in order or in reverse order, as
// lists put together from sorted pieces are: the runs are cut in one walk,
// the reversed ones turned round, and merged through the loser tree
// (run_merge.h), which costs a few comparisons per entry where a radix sort
// would take all of its passes.  False, with nothing changed, for a list of
// more runs than that; finding so walks only as far as those runs reach,
// which for most other lists is a few nodes.
bool mergeNaturalRuns(ListCursor front, std::size_t count, const ListTuning &tuning,
                      SortedListBuilder &out);

} // namespace lexorn
