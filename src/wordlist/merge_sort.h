#pragma once

#include "sorted_order.h"
#include "word_list.h"

namespace lexorn {

// A stable merge sort of the null-terminated chain from `chain` on (linked by
// Node::chainNext()) that hands its nodes to `out` in order.  It needs no
// memory beyond fixed static scratch, so it is what sort() falls back on.
void mergeSort(Node *chain, const ListTuning &tuning, NodeSink out);

} // namespace lexorn
