#include "run_merge.h"

#include "leading_bytes.h"

#include "machine/debug_checks.h"

#include <cstdint>

#include <utility>

namespace lexorn {

namespace {

using Pending = RunMergeState::Pending;
using Contender = RunMergeState::Contender;
constexpr std::size_t kMaxFanIn = RunMergeState::kMaxFanIn;

Contender contender(Node *node, std::size_t run) {
  if (node == nullptr)
    return Contender{LeadingBytes::last(), nullptr, run};
  if (Node *next = node->chainNext(); next != nullptr)
    prefetchNode(next, kComparedBytes);
  return Contender{LeadingBytes::of(node), node, run};
}

// Does a come out before b?  Ties go to the earlier run.
bool beats(const Contender &a, const Contender &b) {
  const int leading = compare(a.bytes, b.bytes);
  if (leading != 0)
    return leading < 0;
  if (a.node == nullptr || b.node == nullptr)
    return b.node == nullptr && (a.node != nullptr || a.run < b.run);
  const int order = compareFrom(a.node, b.node, 2 * Node::kKeyBytes);
  return order != 0 ? order < 0 : a.run < b.run;
}

// The state of the merges that bring none, shared by every list: one such
// merge runs at a time, under the call lock (static_scratch.h).
RunMergeState staticState;

std::size_t clampFanIn(std::size_t fanIn) {
  if (fanIn < 2)
    return 2;
  return fanIn > kMaxFanIn ? kMaxFanIn : fanIn;
}

} // namespace

RunMerge::RunMerge(const ListTuning &tuning, NodeSink out)
    : claim_(std::in_place), state_(staticState), out_(out), fanIn_(clampFanIn(tuning.fanIn)) {
  state_.pendingCount = 0;
}

RunMerge::RunMerge(const ListTuning &tuning, NodeSink out, RunMergeState &state)
    : state_(state), out_(out), fanIn_(clampFanIn(tuning.fanIn)) {
  state_.pendingCount = 0;
}

void RunMerge::add(Node *run) { push(run, 0); }

void RunMerge::finish() {
  std::size_t &pendingCount = state_.pendingCount;
  Pending *pending = state_.pending;
  // Merge from the back, where the runs are newest, so that every merge
  // takes neighbouring runs and equal entries keep their order.
  while (pendingCount > fanIn_) {
    pendingCount -= fanIn_;
    Node *merged = mergeRuns(pendingCount, fanIn_, false);
    pending[pendingCount++] = Pending{merged, 0};
  }
  mergeRuns(0, pendingCount, true);
  pendingCount = 0;
}

// Runs wait on a stack, oldest first, with levels that never rise toward
// the top; `fanIn` runs of one level become one run of the next.
void RunMerge::push(Node *run, unsigned level) {
  std::size_t &pendingCount = state_.pendingCount;
  Pending *pending = state_.pending;
  // The bound holds by its derivation; where the checks are on, each push
  // is held to it too.
  checkHolds(pendingCount < RunMergeState::kPendingCapacity, "the run merge's stack overflows");
  pending[pendingCount++] = Pending{run, level};
  for (;;) {
    std::size_t same = 0;
    while (same < pendingCount && pending[pendingCount - 1 - same].level == level)
      ++same;
    if (same < fanIn_)
      return;
    pendingCount -= fanIn_;
    Node *merged = mergeRuns(pendingCount, fanIn_, false);
    pending[pendingCount++] = Pending{merged, ++level};
  }
}

// Merges pending[from, from + count) into one run through a tree of losers:
// each inner node keeps the head that lost there, so a new head climbs one
// path and compares with what it finds.  The final merge hands the nodes
// over instead of linking them.
Node *RunMerge::mergeRuns(std::size_t from, std::size_t count, bool final) {
  const Pending *pending = state_.pending;
  Contender *winners = state_.winners;
  Contender *losers = state_.losers;
  Node **emitBatch = state_.emitBatch;
  std::size_t leaves = 1;
  while (leaves < count)
    leaves <<= 1;
  for (std::size_t i = 0; i < leaves; ++i)
    winners[leaves + i] = contender(i < count ? pending[from + i].run : nullptr, i);
  for (std::size_t at = leaves - 1; at >= 1; --at) {
    const Contender &left = winners[2 * at];
    const Contender &right = winners[2 * at + 1];
    const bool leftWins = beats(left, right);
    losers[at] = leftWins ? right : left;
    winners[at] = leftWins ? left : right;
  }
  // With one leaf, winners[1] is that leaf itself.
  Contender winner = winners[1];

  Node *head = nullptr;
  Node *tail = nullptr;
  std::size_t batched = 0;
  while (winner.node != nullptr) {
    Node *node = winner.node;
    winner = contender(node->chainNext(), winner.run);
    if (final) {
      emitBatch[batched++] = node;
      if (batched == RunMergeState::kEmitBatch) {
        out_.putAll(emitBatch, batched);
        batched = 0;
      }
    } else if (tail == nullptr)
      head = node;
    else
      tail->setChainNext(node);
    tail = node;
    for (std::size_t at = (winner.run + leaves) >> 1; at >= 1; at >>= 1)
      if (beats(losers[at], winner))
        std::swap(losers[at], winner);
  }
  if (batched != 0)
    out_.putAll(emitBatch, batched);
  if (tail != nullptr && !final)
    tail->setChainNext(nullptr);
  return head;
}

} // namespace lexorn
