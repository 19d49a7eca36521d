#pragma once

#include "leading_bytes.h"
#include "sorted_list_builder.h"
#include "static_scratch.h"
#include "wordlist/word_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lexorn {

// The most runs that wait on the run merge's stack for any fan-in up to
// `mostFanIn`: fewer than the fan-in of each level, one more while a push
// merges, for as many levels as a 64-bit count of runs can fill.
constexpr std::size_t runsPendingAtMost(std::size_t mostFanIn) {
  std::size_t most = 0;
  for (std::size_t fanIn = 2; fanIn <= mostFanIn; ++fanIn) {
    std::size_t levels = 1;
    for (std::uint64_t runs = fanIn; runs <= UINT64_MAX / fanIn; runs *= fanIn)
      ++levels;
    const std::size_t pending = (fanIn - 1) * (levels + 1) + 1;
    most = pending > most ? pending : most;
  }
  return most;
}

// The run merge's working state: its stack of runs waiting, its loser tree
// and the batch of nodes that the final merge emits.  About 26 KiB on
// 64-bit targets, too much for the stack of a host's thread: a merge works
// in the static copy, or in one that its caller holds in heap scratch.
struct RunMergeState {
  struct Pending {
    Node *run;
    unsigned level;
  };
  // A run's current head with its first sixteen bytes beside it: neighbours
  // in a merge often share their first eight, and comparing these bytes
  // settles most contests without touching a node.  The tree keeps whole
  // copies, which move in two or three register moves on every target.
  struct Contender {
    LeadingBytes bytes;
    Node *node; // null once the run is exhausted
    std::size_t run;
  };

  static constexpr std::size_t kMaxFanIn = ListLimits::kMaxFanIn;
  static constexpr std::size_t kPendingCapacity = runsPendingAtMost(kMaxFanIn);
  // The final merge's nodes, emitted a batch at a time.  Each node's link
  // is read as it wins, so the sink may relink it before the batch is full.
  static constexpr std::size_t kEmitBatch = 256;

  Pending pending[kPendingCapacity];
  std::size_t pendingCount;
  Contender winners[2 * kMaxFanIn];
  Contender losers[kMaxFanIn];
  Node *emitBatch[kEmitBatch];
};

// Merges sorted runs of nodes, each a null-terminated chain through
// Node::chainNext(), into one order that goes to `out`: add() takes them
// one by one in list order, finish() merges what is left.  Runs wait on a
// stack and are merged `fanIn` at a time through a loser tree, where
// each run's next node is asked for while the others compete; equal entries
// keep the order of their runs.  Its state is of fixed size: it allocates
// nothing.  Given none, it works in the static state, as one merge at a time
// does under the call lock, and claims it while it lives (static_scratch.h);
// merges that may run at once each bring their own.
class RunMerge {
public:
  RunMerge(const ListTuning &tuning, NodeSink out);
  RunMerge(const ListTuning &tuning, NodeSink out, RunMergeState &state);
  RunMerge(const RunMerge &) = delete;
  RunMerge &operator=(const RunMerge &) = delete;

  void add(Node *run);
  void finish();

private:
  void push(Node *run, unsigned level);
  Node *mergeRuns(std::size_t from, std::size_t count, bool final);

  std::optional<StaticScratchClaim<RunMergeState>> claim_;
  RunMergeState &state_;
  NodeSink out_;
  std::size_t fanIn_;
};

} // namespace lexorn
