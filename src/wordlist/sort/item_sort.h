#pragma once

// The in-cache sort of the radix sort: items of eight entry bytes and an
// index, sorted by an MSD radix sort, each level by a digit of about as many
// values as the stretch has items, taken from the first bits where its keys
// differ; a few by insertion.  A large stretch that such a digit splits
// poorly, as text that shares much does, is sorted by its whole keys
// instead, last digit first (an LSD radix sort).  Every scatter fills each
// part from both ends at once.
//
// Keys that come out equal go on to the next eight bytes, kept beside the
// items, and then to the entries themselves: one pass finds how far all the
// tied entries agree, which settles a run of equal entries at once, and
// their keys are taken again from the first byte where they differ.  Past a
// few such passes an LCP merge sort, which remembers the common prefix of
// neighbours, decides.
//
// The entries are reached through `Entries`, by the items' indices:
//   std::size_t size(ItemIndex)             the entry's length
//   const char *data(ItemIndex)             its bytes, at least eight stored
//   std::uint64_t keyAt(ItemIndex, offset)  eight bytes from `offset`, zero past the end
//   void prefetch(ItemIndex, offset)        asks for the bytes at `offset`

#include "item_scatter.h"
#include "lcp_merge_sort.h"
#include "lsd_radix_sort.h"
#include "sort_layout.h"
#include "sort_scratch.h"
#include "stable_merge.h"
#include "wordlist/node_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

struct ItemTuning {
  std::size_t insertionLength;
  std::size_t wholeKeysFrom;
  std::size_t wideDigitsFrom;
  std::size_t keyReloads;
};

template <typename Entries> class ItemSort {
public:
  ItemSort(const ItemArrays &arrays, const ItemTuning &tuning, const Entries &entries)
      : a_(arrays), tuning_(tuning), entries_(entries) {}

  // Puts the entry at `index` in place `index`, with its bytes from
  // `offset` on.
  void gather(L::ItemIndex index, std::size_t offset) {
    place(index, entries_.keyAt(index, offset), entries_.keyAt(index, offset + 8));
  }
  // The same with its keys already read.
  void place(L::ItemIndex index, std::uint64_t key, std::uint64_t nextKey) {
    a_.items[index] = SortItem{key, index};
    a_.nextKeys[index] = nextKey;
  }

  // Sorts the first `count` items gathered, whose entries agree on their
  // first `offset` bytes, keeping equal entries in their order.  The result
  // is in arrays().items.
  void sort(std::size_t count, std::size_t offset) {
    sortItems(a_.items, a_.spare, count, KeyPlace{offset, true, tuning_.keyReloads}, 0);
  }

  const SortItem *items() const { return a_.items; }

  // What the sorted items tell of item i's entry against item i - 1's.
  // Equal entries hold equal keys at every pass (they tie, and their keys
  // move on together), so keys that differ tell entries that differ; equal
  // keys may still come from entries that parted at an earlier pass.  The
  // first item is not known against what came before the sort.
  static Node::Mark keyedMarkAt(const SortItem *items, std::size_t i) {
    return static_cast<Node::Mark>(i == 0 || items[i].key == items[i - 1].key);
  }

private:
  // How far ahead of reading a tied entry it is asked for.
  static constexpr std::size_t kTieAhead = 8;
  // A digit whose largest part takes more than 1/kPoorSplit of a stretch
  // splits it poorly: a large stretch is then sorted by whole keys instead.
  static constexpr std::size_t kPoorSplit = 16;

  // Where the items' keys stand in their entries: they hold the bytes from
  // `offset` on, the next eight wait beside them where `sideKeysNext` says
  // so, and `reloads` passes over tied entries are left.
  struct KeyPlace {
    std::size_t offset;
    bool sideKeysNext;
    std::size_t reloads;
  };

  enum class Ties { kKeysLoaded, kAllEqual, kSpent };
  // What moving tied keys on gave: the keys loaded anew, equal entries, or
  // no reloads left; and where the keys stand now.
  struct TieStep {
    Ties ties;
    KeyPlace at;
  };

  // Sorts items[0, count) by their entries from byte `at.offset` on, where
  // they all agree before it, keeping equal entries in their order.  `spare`
  // has room for as many items; the sorted items
  // end up there instead where `toSpare` says so, which spares the radix
  // sort a copy back at every level.
  void sortItems(SortItem *items, SortItem *spare, std::size_t count, KeyPlace at,
                 std::size_t depth, bool toSpare = false) {
    for (;;) {
      if (count <= tuning_.insertionLength || count < 2) {
        if (sortFew(items, count))
          sortTieRuns(items, spare, count, at, depth);
        settle(items, spare, count, toSpare);
        return;
      }
      std::uint64_t all = ~std::uint64_t{0};
      std::uint64_t any = 0;
      for (std::size_t i = 0; i < count; ++i) {
        all &= items[i].key;
        any |= items[i].key;
      }
      const std::uint64_t differing = all ^ any;
      if (differing != 0 && depth < L::kMaxDepth) {
        if (!scatterByDigit(items, spare, count, differing, depth,
                            count >= tuning_.wholeKeysFrom)) {
          // A digit that splits the stretch poorly, as text that shares
          // much does: its whole keys sort it in a few passes instead.
          SortItem *sorted =
              count >= tuning_.wideDigitsFrom
                  ? lsdRadixSort<L::kWideDigitBits>(items, spare, count, a_.wholeKeyCounts,
                                                    a_.digitEnds)
                  : lsdRadixSort<8>(items, spare, count, a_.wholeKeyCounts, a_.digitEnds);
          SortItem *other = sorted == items ? spare : items;
          sortTieRuns(sorted, other, count, at, depth);
          if ((sorted == spare) != toSpare)
            std::memcpy(other, sorted, count * sizeof(SortItem));
          return;
        }
        // Each part on its own, from the spare array, with the counts still
        // telling their sizes.
        std::uint32_t *counts = countsOf(depth);
        std::size_t begin = 0;
        for (unsigned v = low_[depth]; v <= high_[depth]; ++v) {
          const std::size_t part = counts[v];
          counts[v] = 0;
          if (part > 1)
            sortItems(spare + begin, items + begin, part, at, depth + 1, !toSpare);
          else if (part == 1 && !toSpare)
            items[begin] = spare[begin];
          begin += part;
        }
        return;
      }
      if (differing != 0) {
        mergeSortByEntries(items, spare, count, at.offset);
        settle(items, spare, count, toSpare);
        return;
      }
      // Every key is the same.  A zero last byte ends every entry in it,
      // so all are equal; otherwise the next bytes decide.
      const TieStep step =
          (all & 0xFF) == 0 ? TieStep{Ties::kAllEqual, at} : advanceTies(items, count, at);
      at = step.at;
      if (step.ties == Ties::kSpent)
        mergeSortByEntries(items, spare, count, at.offset);
      if (step.ties != Ties::kKeysLoaded) {
        settle(items, spare, count, toSpare);
        return;
      }
    }
  }

  // The LCP merge sort of a stretch, which leaves in each key what its entry
  // shares with the one before; the keys are then made one, so that equal
  // entries hold equal keys when the sort ends, as they do on every other
  // path (see keyedMarkAt()).
  void mergeSortByEntries(SortItem *items, SortItem *spare, std::size_t count, std::size_t known) {
    lcpMergeSort(entries_, items, spare, count, known);
    for (std::size_t i = 0; i < count; ++i)
      items[i].key = 0;
  }

  // Items sorted by their keys: equal keys of entries that go on past them
  // are put in order by the next bytes.
  void sortTieRuns(SortItem *items, SortItem *spare, std::size_t count, KeyPlace at,
                   std::size_t depth) {
    for (std::size_t i = 0; i + 1 < count;) {
      std::size_t end = i + 1;
      while (end < count && items[end].key == items[i].key)
        ++end;
      if (end - i > 1 && (items[i].key & 0xFF) != 0) {
        const TieStep step = advanceTies(items + i, end - i, at);
        if (step.ties == Ties::kKeysLoaded)
          sortItems(items + i, spare + i, end - i, step.at, depth);
        else if (step.ties == Ties::kSpent)
          mergeSortByEntries(items + i, spare + i, end - i, step.at.offset);
      }
      i = end;
    }
  }

  // Moves on the keys of items that agree on their bytes up to
  // `at.offset + 8`: to the eight bytes beside them first; then, while
  // reloads last, past what all of them share, found in one pass, to the
  // first byte where they differ, with the eight after it beside them.
  // kAllEqual where the entries are all the same, kSpent with only the
  // offset moved where no reloads are left.
  TieStep advanceTies(SortItem *items, std::size_t count, KeyPlace at) {
    at.offset += 8;
    if (at.sideKeysNext) {
      for (std::size_t i = 0; i < count; ++i)
        items[i].key = a_.nextKeys[items[i].index];
      at.sideKeysNext = false;
      return {Ties::kKeysLoaded, at};
    }
    if (at.reloads == 0)
      return {Ties::kSpent, at};
    --at.reloads;
    // Every tied entry holds at least `offset` bytes: its key ended in a
    // byte that is not zero.
    const L::ItemIndex first = items[0].index;
    SharedPrefixOf shared(entries_.data(first), entries_.size(first), at.offset);
    for (std::size_t i = 1; i < count; ++i) {
      if (i + kTieAhead < count)
        entries_.prefetch(items[i + kTieAhead].index, at.offset);
      const L::ItemIndex index = items[i].index;
      shared.add(entries_.data(index), entries_.size(index));
    }
    if (shared.allEqual())
      return {Ties::kAllEqual, at};
    at.offset = shared.length();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kTieAhead < count)
        entries_.prefetch(items[i + kTieAhead].index, at.offset);
      const L::ItemIndex index = items[i].index;
      items[i].key = entries_.keyAt(index, at.offset);
      a_.nextKeys[index] = entries_.keyAt(index, at.offset + 8);
    }
    at.sideKeysNext = true;
    return {Ties::kKeysLoaded, at};
  }

  // The counts of a depth, zeroed when first used: most sorts reach a few
  // depths of kMaxDepth, and the rest of the scratch is never touched.
  std::uint32_t *countsOf(std::size_t depth) {
    for (; clearedDepths_ <= depth; ++clearedDepths_)
      std::memset(a_.digitCounts + clearedDepths_ * a_.digitValues, 0,
                  a_.digitValues * sizeof(std::uint32_t));
    return a_.digitCounts + depth * a_.digitValues;
  }

  static void settle(const SortItem *items, SortItem *spare, std::size_t count, bool toSpare) {
    if (toSpare)
      std::memcpy(spare, items, count * sizeof(SortItem));
  }

  // One level of the radix sort: a stable scatter of the items into the
  // spare array by a digit of about as many values as there are items, from
  // the first of the `differing` bits of their keys on.  Where `mayDecline`
  // says so, a digit that splits them poorly is declined: false, with
  // nothing moved.  Otherwise leaves in the counts of `depth`, low_ and
  // high_ how many items took each digit.
  bool scatterByDigit(SortItem *items, SortItem *spare, std::size_t count, std::uint64_t differing,
                      std::size_t depth, bool mayDecline) {
    unsigned bits = L::digitBitsFor(count);
    // The counts of a depth have room for the digits of the whole scratch.
    while ((std::size_t{1} << bits) > a_.digitValues)
      --bits;
    // The digit's bits come from the first two runs of bits in which the
    // keys differ, skipping the bits between them that every key shares:
    // the high bits of each byte of text, for instance.
    const unsigned lead = leadingZeros(differing);
    const std::uint64_t fromLead = differing << lead;
    unsigned first = ~fromLead == 0 ? 64 : leadingZeros(~fromLead); // the first run's length
    first = first < bits ? first : bits;
    unsigned second = bits - first;
    unsigned secondLead = 0;
    const std::uint64_t after = lead + first < 64 ? differing << (lead + first) : 0;
    if (second == 0 || after == 0) {
      second = 0;
    } else {
      secondLead = lead + first + leadingZeros(after);
    }
    // Where the digit lies in the key's high half, as the first bytes'
    // digits do, it is taken with 32-bit shifts, which 32-bit targets do in
    // one instruction instead of a few.
    if (lead + first <= 32 && (second == 0 || secondLead + second <= 32)) {
      return scatterWith(
          [lead, first, second, secondLead](const SortItem &item) {
            const auto half = static_cast<std::uint32_t>(item.key >> 32);
            unsigned value = (half << lead) >> (32 - first);
            if (second != 0)
              value = value << second | (half << secondLead) >> (32 - second);
            return value;
          },
          items, spare, count, depth, mayDecline);
    }
    return scatterWith(
        [lead, first, second, secondLead](const SortItem &item) {
          unsigned value = static_cast<unsigned>((item.key << lead) >> (64 - first));
          if (second != 0)
            value =
                value << second | static_cast<unsigned>((item.key << secondLead) >> (64 - second));
          return value;
        },
        items, spare, count, depth, mayDecline);
  }

  // The counting and the scatter of scatterByDigit() by one digit.
  template <typename DigitOf>
  bool scatterWith(DigitOf digitOf, SortItem *items, SortItem *spare, std::size_t count,
                   std::size_t depth, bool mayDecline) {
    // The counts of each depth stay zero between uses; only those between
    // the lowest and the highest digit seen are touched.
    std::uint32_t *counts = countsOf(depth);
    unsigned low = ~0u;
    unsigned high = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned value = digitOf(items[i]);
      ++counts[value];
      low = value < low ? value : low;
      high = value > high ? value : high;
    }
    std::uint32_t *starts = a_.digitStarts;
    std::uint32_t *ends = a_.digitEnds;
    std::uint32_t sum = 0;
    std::uint32_t largest = 0;
    for (unsigned v = low; v <= high; ++v) {
      starts[v] = sum;
      sum += counts[v];
      ends[v] = sum;
      largest = counts[v] > largest ? counts[v] : largest;
    }
    if (mayDecline && largest > count / kPoorSplit) {
      std::memset(counts + low, 0, (high - low + 1) * sizeof(std::uint32_t));
      return false;
    }
    scatterFromBothEnds(items, spare, count, digitOf, starts, ends);
    low_[depth] = low;
    high_[depth] = high;
    return true;
  }

  // Sorts a few items by their keys alone, keeping equal keys in their
  // order.  Tells whether two keys came out equal whose entries go on past
  // them.
  static bool sortFew(SortItem *items, std::size_t count) {
    bool ties = false;
    insertionSort(
        items, count, [](const SortItem &a, const SortItem &b) { return a.key < b.key; },
        [&ties](const SortItem *sorted, std::size_t j) {
          ties |= j > 0 && sorted[j - 1].key == sorted[j].key && (sorted[j].key & 0xFF) != 0;
        });
    return ties;
  }

  ItemArrays a_;
  ItemTuning tuning_;
  const Entries &entries_;
  std::size_t clearedDepths_ = 0;    // rows of digitCounts zeroed so far
  unsigned low_[L::kMaxDepth] = {};  // the lowest digit of each depth's scatter
  unsigned high_[L::kMaxDepth] = {}; // and the highest
};

} // namespace lexorn
