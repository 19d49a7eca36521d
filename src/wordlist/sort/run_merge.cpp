#include "run_merge.h"

#include "leading_bytes.h"

#include "machine/debug_checks.h"

#include <cstdint>

#include <utility>

namespace lexorn {

namespace {

constexpr std::size_t kMaxFanIn = ListLimits::kMaxFanIn;

// The most runs that wait on the stack for a fan-in of `fanIn`: fewer than
// `fanIn` of each level, one more while a push merges, for as many levels as
// a 64-bit count of runs can fill.
constexpr std::size_t mostPendingFor(std::size_t fanIn) {
  std::size_t levels = 1;
  for (std::uint64_t runs = fanIn; runs <= UINT64_MAX / fanIn; runs *= fanIn)
    ++levels;
  return (fanIn - 1) * (levels + 1) + 1;
}

constexpr std::size_t mostPending() {
  std::size_t most = 0;
  for (std::size_t fanIn = 2; fanIn <= kMaxFanIn; ++fanIn)
    most = mostPendingFor(fanIn) > most ? mostPendingFor(fanIn) : most;
  return most;
}

constexpr std::size_t kPendingCapacity = mostPending();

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

// The merge's state, shared by every list: one merge runs at a time, under
// the call lock (static_scratch.h).
Pending pending[kPendingCapacity];
std::size_t pendingCount = 0;
Contender winners[2 * kMaxFanIn];
Contender losers[kMaxFanIn];
// The final merge's nodes, emitted a batch at a time.  Each node's link
// is read as it wins, so the sink may relink it before the batch is full.
constexpr std::size_t kEmitBatch = 256;
Node *emitBatch[kEmitBatch];

std::size_t clampFanIn(std::size_t fanIn) {
  if (fanIn < 2)
    return 2;
  return fanIn > kMaxFanIn ? kMaxFanIn : fanIn;
}

} // namespace

RunMerge::RunMerge(const ListTuning &tuning, NodeSink out)
    : out_(out), fanIn_(clampFanIn(tuning.fanIn)) {
  pendingCount = 0;
}

void RunMerge::add(Node *run) { push(run, 0); }

void RunMerge::finish() {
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
  // The bound holds by its derivation; where the checks are on, each push
  // is held to it too.
  checkHolds(pendingCount < kPendingCapacity, "the run merge's stack overflows");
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
      if (batched == kEmitBatch) {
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
