#include "wordlist/sort/item_sort.h"
#include "wordlist/sort/sort_scratch.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

// Entries as plain strings, each stored with eight zero bytes after it, as
// nodes store them.
class StringEntries {
public:
  explicit StringEntries(const std::vector<std::string> &entries) {
    for (const std::string &entry : entries)
      stored_.push_back(entry + std::string(8, '\0'));
  }
  std::size_t size(L::ItemIndex i) const { return stored_[i].size() - 8; }
  const char *data(L::ItemIndex i) const { return stored_[i].data(); }
  std::uint64_t keyAt(L::ItemIndex i, std::size_t offset) const {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 8; ++k)
      key = key << 8 |
            (offset + k < size(i) ? static_cast<unsigned char>(stored_[i][offset + k]) : 0);
    return key;
  }
  void prefetch(L::ItemIndex, std::size_t) const {}

private:
  std::vector<std::string> stored_;
};

// Sorts `entries` as the radix sort sorts a scratch-full and returns the
// order of their indices.
std::vector<std::uint32_t> itemSortOrder(const std::vector<std::string> &entries,
                                         const ItemTuning &tuning) {
  const SortScratch::Offsets o = SortScratch::offsetsFor(entries.size(), SortScratch::Tables::none);
  std::vector<std::uint64_t> block(o.bytes / 8 + 1);
  char *at = reinterpret_cast<char *>(block.data());
  const ItemArrays arrays = SortScratch::itemArraysIn(at, o);
  const StringEntries strings(entries);
  ItemSort<StringEntries> sort(arrays, tuning, strings);
  for (std::size_t i = 0; i < entries.size(); ++i)
    sort.gather(static_cast<L::ItemIndex>(i), 0);
  sort.sort(entries.size(), 0);
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < entries.size(); ++i)
    order.push_back(sort.items()[i].index);
  return order;
}

std::string letters(std::mt19937 &random, std::size_t most, char low, unsigned spread) {
  std::string text(random() % (most + 1), low);
  for (char &c : text)
    c = static_cast<char>(low + static_cast<int>(random() % spread));
  return text;
}

struct Shape {
  const char *name;
  std::string (*entry)(std::mt19937 &random, std::size_t i);
};

// Ties that the keys cannot settle: long shared prefixes, equal entries,
// entries that part late and at every eighth byte, prefixes of each other.
const Shape kShapes[] = {
    {"Words", [](std::mt19937 &r, std::size_t) { return letters(r, 20, 'a', 26) + "x"; }},
    {"SharedPrefix100",
     [](std::mt19937 &r, std::size_t) { return std::string(100, 's') + letters(r, 6, 'a', 3); }},
    {"EqualLong", [](std::mt19937 &, std::size_t) { return std::string(300, 'e'); }},
    {"TwoAlternating",
     [](std::mt19937 &, std::size_t i) { return std::string(99, 'v') + (i % 2 ? "a" : "b"); }},
    {"Staircase",
     [](std::mt19937 &r, std::size_t) {
       return std::string(8 * (1 + r() % 12), 'p') + letters(r, 2, 'a', 2);
     }},
    {"PrefixesOfEachOther",
     [](std::mt19937 &r, std::size_t) { return std::string(1 + r() % 40, 'q'); }},
    {"AnyByte", [](std::mt19937 &r, std::size_t) { return letters(r, 30, 1, 255) + "z"; }},
};

void PrintTo(const Shape &shape, std::ostream *out) { *out << shape.name; }

class ItemSortShapes : public ::testing::TestWithParam<Shape> {};

// Byte order, and equal entries in the order they were gathered, whichever
// way the sort takes: digits, whole keys, passes over the ties, or the merge
// that remembers common prefixes.
TEST_P(ItemSortShapes, OrdersLikeAStableSortOfTheBytes) {
  std::mt19937 random(5);
  const ItemTuning tunings[] = {
      {24, 512, 4096, 4}, {2, 3, 4, 1}, {1, ~std::size_t{0}, 0, 0}, {8, 16, 16, 3}};
  for (const ItemTuning &tuning : tunings) {
    for (std::size_t size : {2u, 9u, 100u, 2000u}) {
      std::vector<std::string> entries;
      for (std::size_t i = 0; i < size; ++i)
        entries.push_back(GetParam().entry(random, i));
      std::vector<std::uint32_t> expected(size);
      std::iota(expected.begin(), expected.end(), 0u);
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::lexicographical_compare(
            entries[a].begin(), entries[a].end(), entries[b].begin(), entries[b].end(),
            [](char x, char y) {
              return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
      });
      ASSERT_EQ(itemSortOrder(entries, tuning), expected)
          << "size " << size << ", reloads " << tuning.keyReloads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ItemSortShapes, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

// Every array of the scratch starts at a multiple of its element's size,
// whatever the capacity and on every target: 32-bit Windows faults on a
// 64-bit word at four bytes past a multiple of eight.  And the largest
// scratch stays within the address space that the header promises, which
// says the same figures as the code.
TEST(SortScratch, ArraysAlignedAndWithinTheHeadersBound) {
  for (SortScratch::Tables tables :
       {SortScratch::Tables::none, SortScratch::Tables::both, SortScratch::Tables::second}) {
    for (std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1001},
                                 L::kMostCapacity - 1, L::kMostCapacity}) {
      const SortScratch::Offsets o = SortScratch::offsetsFor(capacity, tables);
      EXPECT_EQ(o.nextKeys % sizeof(std::uint64_t), 0u) << capacity;
      EXPECT_EQ(o.nodes % sizeof(Node *), 0u) << capacity;
      EXPECT_EQ(o.tables % alignof(BucketTables), 0u);
      EXPECT_EQ(o.runMerge % alignof(RunMergeState), 0u);
      EXPECT_EQ(o.pairsSeen % alignof(PairSpread::Seen), 0u);
      for (std::size_t offset :
           {o.items, o.spare, o.digitCounts, o.wholeKeyCounts, o.digitStarts, o.digitEnds})
        EXPECT_EQ(offset % sizeof(std::uint32_t), 0u) << capacity;
      EXPECT_GE(o.bytes, o.digitEnds + L::kMostDigitValues * sizeof(std::uint32_t));
    }
  }
  EXPECT_LE(SortScratch::offsetsFor(L::kMostCapacity, SortScratch::Tables::both).bytes,
            SortScratch::kPromisedBytes);
#if defined(LEXORN_HEADER_PATH)
  // The header's sentence, with the two figures in it.
  std::string header = readFile(LEXORN_HEADER_PATH);
  for (char &c : header)
    c = c == '\n' || c == '*' ? ' ' : c;
  std::string words;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] != ' ' || (i > 0 && header[i - 1] != ' '))
      words += header[i];
  const std::string promise = "at most " + std::to_string(scratchPromisedMiBFor(8)) +
                              " MiB of address space on 64-bit systems and " +
                              std::to_string(scratchPromisedMiBFor(4)) + " MiB on 32-bit ones";
  EXPECT_NE(words.find(promise), std::string::npos) << promise;
#endif
}

} // namespace
} // namespace lexorn::testing
