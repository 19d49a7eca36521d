#pragma once

#include "sorted_list_builder.h"
#include "static_scratch.h"
#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

// Merges sorted runs of nodes, each a null-terminated chain through
// Node::chainNext(), into one order that goes to `out`: add() takes them
// one by one in list order, finish() merges what is left.  Runs wait on a
// stack and are merged `fanIn` at a time through a loser tree, where
// each run's next node is asked for while the others compete; equal entries
// keep the order of their runs.  All its state is static and of fixed size:
// it allocates nothing, and one merge runs at a time, as sorts do under the
// call lock; the object claims the state while it lives (static_scratch.h).
class RunMerge {
public:
  RunMerge(const ListTuning &tuning, NodeSink out);
  RunMerge(const RunMerge &) = delete;
  RunMerge &operator=(const RunMerge &) = delete;

  void add(Node *run);
  void finish();

private:
  void push(Node *run, unsigned level);
  Node *mergeRuns(std::size_t from, std::size_t count, bool final);

  struct State;
  const StaticScratchClaim<State> claim_;
  NodeSink out_;
  std::size_t fanIn_;
};

} // namespace lexorn
