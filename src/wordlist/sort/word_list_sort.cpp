// sort(): the order of the whole list, or of the entries appended since the
// list was last sorted, merged into it (appended_merge.cpp).

#include "machine/side_by_side.h"
#include "merge_sort.h"
#include "natural_runs.h"
#include "platform/memory.h"
#include "radix_sort.h"
#include "sort_nodes.h"
#include "sorted_list_builder.h"
#include "wordlist/word_list.h"

namespace lexorn {

namespace {

// Emits a list of `count` entries already in order, or in reverse
// order, in one walk, and says so; false, with nothing emitted, for any
// other list.  Equal entries keep their order either way.  The nodes go in
// one putAll(), which keeps the builder's state in registers.
bool emitInOrder(ListCursor front, Node *back, std::size_t count, SortedListBuilder &out) {
  bool ascending = true;
  bool descending = true;
  for (ListCursor at = front; at.node != back && (ascending || descending); at.advance()) {
    const int order = compareEntries(at.node, at.after());
    ascending = ascending && order <= 0;
    descending = descending && order >= 0;
  }
  if (ascending) {
    ListCursor at = front;
    out.putAll(count, [&at](std::size_t) {
      Node *node = at.node;
      at.advance();
      return node;
    });
    return true;
  }
  if (!descending)
    return false;
  // From the back, each run of equal entries walked forward.
  ListCursor at{back, nullptr};
  ListCursor forward{nullptr, nullptr};
  std::size_t left = 0;
  out.putAll(count, [&](std::size_t) {
    if (left == 0) {
      ListCursor past = at;
      past.advance();
      left = 1;
      for (; past.node != nullptr && sameEntry(past.node, at.node); past.advance())
        ++left;
      forward = ListCursor{past.before, past.node};
      at = past;
    }
    Node *node = forward.node;
    forward.advance();
    --left;
    return node;
  });
  return true;
}

} // namespace

template <typename Sink>
void sortNodes(ListCursor start, std::size_t count, const ListTuning &tuning, KeptScratch &scratch,
               Sink &out, const LentThreads *lent) {
  if (!tuning.mergeSortOnly && count >= tuning.mergeSortBelow &&
      radixSort(start, count, tuning, scratch, out, lent))
    return;
  mergeSort(start, count, tuning, out);
}

template void sortNodes<SortedListBuilder>(ListCursor, std::size_t, const ListTuning &,
                                           KeptScratch &, SortedListBuilder &, const LentThreads *);
template void sortNodes<SortedChain>(ListCursor, std::size_t, const ListTuning &, KeptScratch &,
                                     SortedChain &, const LentThreads *);

void WordList::sort(const LentThreads *lent) {
  if (count_ < 2 || sorted_)
    return;
  const std::size_t sortedCount = index_.covered();
  if (sortedCount >= 2 && count_ - sortedCount <= sortedCount && mergeAppended()) {
    checkSegments();
    return;
  }
  // A list sorted before is in order up to its appended entries: the walk
  // that would find it so is not worth its cache misses.  The merge sort
  // finds a short list in order by its keys; two entries are one comparison
  // either way.  A list of a few runs in order or in reverse is merged.
  SortedListBuilder out(*this);
  if (sortedCount != 0 || (count_ > 2 && count_ < tuning_.mergeSortBelow) ||
      (!emitInOrder(start(), tail_, count_, out) &&
       !mergeNaturalRuns(start(), count_, tuning_, out)))
    sortNodes(start(), count_, tuning_, keptScratch_, out, lent);
  out.finish();
  checkSegments();
}

} // namespace lexorn
