#pragma once

#include "sorted_order.h"
#include "word_list.h"

namespace lexorn {

// A stable merge sort of the null-terminated chain from `chain` on (linked by
// Node::chainNext()) that hands its nodes to `out` in order.  It needs no
// memory beyond fixed static scratch, so it is what sort() falls back on.
void mergeSort(Node *chain, const ListTuning &tuning, SortedOrder &out);

// The same merges for runs sorted elsewhere: add() takes them one by one in
// list order, each a null-terminated chain; finish() merges them all and
// hands the nodes to `out` in order.  One merge at a time, as for sorts.
class RunMerger {
public:
  RunMerger(const ListTuning &tuning, SortedOrder &out) : tuning_(tuning), out_(out) {}
  void add(Node *run);
  void finish();

private:
  const ListTuning &tuning_;
  SortedOrder &out_;
};

} // namespace lexorn
