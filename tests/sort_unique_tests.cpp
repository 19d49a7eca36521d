#include "support/list_inspection.h"
#include "support/reference_model.h"
#include "support/tunings.h"

#include "machine/debug_checks.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LEXORN_TESTS_HAVE_LSAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define LEXORN_TESTS_HAVE_LSAN 1
#endif
#if LEXORN_TESTS_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

std::unique_ptr<WordList> listOf(const Entries &entries, ListTuning tuning = {}) {
  auto list = std::make_unique<WordList>();
  list->tuning() = tuning;
  for (const std::string &entry : entries)
    EXPECT_TRUE(list->append(entry.data(), entry.size()));
  return list;
}

struct OrderCase {
  const char *name;
  Entries input;
  Entries sorted;
  Entries unique;           // unique() alone
  Entries sortedThenUnique; // sort(), then unique()
};

void PrintTo(const OrderCase &c, std::ostream *out) { *out << c.name; }

const OrderCase kOrderCases[] = {
    {"Empty", {}, {}, {}, {}},
    {"Single", {"x"}, {"x"}, {"x"}, {"x"}},
    {"ByteOrder",
     {"b", "B", "a", "ab", "A", ""},
     {"", "A", "B", "a", "ab", "b"},
     {"b", "B", "a", "ab", "A", ""},
     {"", "A", "B", "a", "ab", "b"}},
    {"HighBytesAfterAscii",
     {"\xe9t\xe9", "z", "\xff", "\x80"},
     {"z", "\x80", "\xe9t\xe9", "\xff"},
     {"\xe9t\xe9", "z", "\xff", "\x80"},
     {"z", "\x80", "\xe9t\xe9", "\xff"}},
    {"OnlyNeighboursDropped",
     {"a", "a", "b", "a"},
     {"a", "a", "a", "b"},
     {"a", "b", "a"},
     {"a", "b"}},
    {"EmptyEntriesInARow", {"", "", "", "x", ""}, {"", "", "", "", "x"}, {"", "x", ""}, {"", "x"}},
    {"CaseMatters",
     {"apple", "Apple", "apple"},
     {"Apple", "apple", "apple"},
     {"apple", "Apple", "apple"},
     {"Apple", "apple"}},
    {"LeadingPartFirst",
     {"abcdefghij", "abcdefgh", "abcdefghi", "abcdefg", "abcdefgh"},
     {"abcdefg", "abcdefgh", "abcdefgh", "abcdefghi", "abcdefghij"},
     {"abcdefghij", "abcdefgh", "abcdefghi", "abcdefg", "abcdefgh"},
     {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"}},
    {"DifferAfterEightBytes",
     {"prefix12b", "prefix12a", "prefix12\xe9", "prefix12"},
     {"prefix12", "prefix12a", "prefix12b", "prefix12\xe9"},
     {"prefix12b", "prefix12a", "prefix12\xe9", "prefix12"},
     {"prefix12", "prefix12a", "prefix12b", "prefix12\xe9"}},
    {"DifferInBytesNineToSeventeen",
     {"prefix12345678z", "prefix12345678", "prefix123456789", "prefix1234567899", "prefix1234567",
      "prefix12345678a", "prefix1234567899a"},
     {"prefix1234567", "prefix12345678", "prefix123456789", "prefix1234567899", "prefix1234567899a",
      "prefix12345678a", "prefix12345678z"},
     {"prefix12345678z", "prefix12345678", "prefix123456789", "prefix1234567899", "prefix1234567",
      "prefix12345678a", "prefix1234567899a"},
     {"prefix1234567", "prefix12345678", "prefix123456789", "prefix1234567899", "prefix1234567899a",
      "prefix12345678a", "prefix12345678z"}},
    // Sixteen 0xFF bytes and more: as high as the leading bytes go.
    {"AllHighBytes",
     {std::string(17, '\xff'), std::string(16, '\xff'), "a", std::string(15, '\xff'),
      std::string(16, '\xff')},
     {"a", std::string(15, '\xff'), std::string(16, '\xff'), std::string(16, '\xff'),
      std::string(17, '\xff')},
     {std::string(17, '\xff'), std::string(16, '\xff'), "a", std::string(15, '\xff'),
      std::string(16, '\xff')},
     {"a", std::string(15, '\xff'), std::string(16, '\xff'), std::string(17, '\xff')}},
    // Keys that differ in every bit, the highest one first.
    {"KeysDifferInEveryBit",
     {std::string(9, '\xff'), "", std::string(8, '\xff'), "\x01"},
     {"", "\x01", std::string(8, '\xff'), std::string(9, '\xff')},
     {std::string(9, '\xff'), "", std::string(8, '\xff'), "\x01"},
     {"", "\x01", std::string(8, '\xff'), std::string(9, '\xff')}},
    // Neighbours alike in size and in their first and last eight bytes that
    // differ only in the middle, next to repeats of sixteen bytes.
    {"AlikeAtBothEndsDifferInTheMiddle",
     {"ABCDEFGH2stuvwxyz", "ABCDEFGH1stuvwxyz", "ABCDEFGH1stuvwxyz", "ABCDEFGH2stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz",
      "abcdefgh" + std::string(20, '2') + "stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz", "0123456789abcdef", "0123456789abcdef"},
     {"0123456789abcdef", "0123456789abcdef", "ABCDEFGH1stuvwxyz", "ABCDEFGH1stuvwxyz",
      "ABCDEFGH2stuvwxyz", "ABCDEFGH2stuvwxyz", "abcdefgh" + std::string(20, '1') + "stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz",
      "abcdefgh" + std::string(20, '2') + "stuvwxyz"},
     {"ABCDEFGH2stuvwxyz", "ABCDEFGH1stuvwxyz", "ABCDEFGH2stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz",
      "abcdefgh" + std::string(20, '2') + "stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz", "0123456789abcdef"},
     {"0123456789abcdef", "ABCDEFGH1stuvwxyz", "ABCDEFGH2stuvwxyz",
      "abcdefgh" + std::string(20, '1') + "stuvwxyz",
      "abcdefgh" + std::string(20, '2') + "stuvwxyz"}},
    {"LineFeedsAndSpaces",
     {"b\nx", " a", "b\n", "\t"},
     {"\t", " a", "b\n", "b\nx"},
     {"b\nx", " a", "b\n", "\t"},
     {"\t", " a", "b\n", "b\nx"}},
};

class OrderCases : public ::testing::TestWithParam<std::tuple<OrderCase, bool>> {};

TEST_P(OrderCases, SortAndUnique) {
  const OrderCase &c = std::get<0>(GetParam());
  const ListTuning tuning = std::get<1>(GetParam()) ? tunings::tiny() : ListTuning{};

  auto sorted = listOf(c.input, tuning);
  sorted->sort();
  EXPECT_EQ(entriesOf(*sorted), c.sorted);
  expectConsistent(*sorted);
  sorted->unique();
  EXPECT_EQ(entriesOf(*sorted), c.sortedThenUnique);
  expectConsistent(*sorted);

  auto unsorted = listOf(c.input, tuning);
  unsorted->unique();
  EXPECT_EQ(entriesOf(*unsorted), c.unique);
  expectConsistent(*unsorted);
}

INSTANTIATE_TEST_SUITE_P(Lists, OrderCases,
                         ::testing::Combine(::testing::ValuesIn(kOrderCases), ::testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Tiny" : "_Default");
                         });

std::string randomEntry(std::mt19937 &random) {
  static const std::vector<std::string> stems = {
      "",
      "a",
      "ab",
      "abc",
      "abcdefgh",
      "abcdefghij",
      "B",
      "\xe9",
      "z",
      "zz\n",
      "apple",
      "apples",
      "abcdefghijklmno",
      "abcdefghijklmnop",
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"};
  std::string entry = stems[random() % stems.size()];
  if (random() % 4 == 0)
    entry += static_cast<char>('a' + random() % 3);
  return entry;
}

// Lists of the shapes that steer the sort down each of its ways: one large
// bucket, equal entries, long shared prefixes, entries of a few bytes, bytes
// of every value.
struct SortShape {
  const char *name;
  std::string (*entry)(std::mt19937 &random);
};

std::string suffix(std::mt19937 &random, std::size_t most, char low, int spread) {
  std::string text;
  for (std::size_t n = random() % (most + 1); n != 0; --n)
    text += static_cast<char>(low + static_cast<int>(random() % static_cast<unsigned>(spread)));
  return text;
}

const SortShape kSortShapes[] = {
    {"Mixed", randomEntry},
    {"OneHeavyBucket",
     [](std::mt19937 &random) {
       return (random() % 8 != 0 ? "ni" : "") + suffix(random, 12, 'a', 4);
     }},
    {"AllEqual", [](std::mt19937 &) { return std::string("an entry longer than its keys"); }},
    {"LongSharedPrefix",
     [](std::mt19937 &random) {
       return "http://www.example.org/a/path/to/" + suffix(random, 3, 'x', 2) + "/" +
              suffix(random, 30, 'a', 2);
     }},
    {"LongAndAlike",
     [](std::mt19937 &random) {
       // As long as each other and ending alike, most of them equal.
       std::string text(200, 'a');
       if (random() % 2 == 0)
         text[random() % 190] = 'b';
       return text;
     }},
    {"TinyEntries", [](std::mt19937 &random) { return suffix(random, 2, 'a', 3); }},
    // Two pairs that part at their first eight bytes and then hold equal
    // bytes at the same place: "aaaaaaaaXYZ" sorts next to "bbbbbbbbXYZ".
    {"AlikeAfterTheyPart",
     [](std::mt19937 &random) {
       static const char *const kFour[] = {"aaaaaaaaAAA", "aaaaaaaaXYZ", "bbbbbbbbXYZ",
                                           "bbbbbbbbZZZ"};
       return std::string(kFour[random() % 4]);
     }},
    {"EveryByte",
     [](std::mt19937 &random) {
       std::string text = suffix(random, 20, 1, 255);
       if (random() % 4 == 0)
         text.insert(0, std::string(random() % 12, '\xff'));
       return text;
     }},
};

void PrintTo(const SortShape &shape, std::ostream *out) { *out << shape.name; }

class SortShapes : public ::testing::TestWithParam<SortShape> {};

// Equal entries keep their order: nodes are identities, so the test follows
// them rather than their text.
TEST_P(SortShapes, StableAndByteOrderedWithEveryTuning) {
  std::mt19937 random(7);
  const ListTuning tunings[] = {tunings::tiny(),        tunings::singleNodeRuns(),
                                tunings::unevenSizes(), tunings::manySegments(),
                                tunings::oneSegment(),  tunings::fewSegments(),
                                tunings::mergeOnly(),   ListTuning{}};
  for (const ListTuning &tuning : tunings) {
    for (std::size_t size : {2u, 3u, 7u, 64u, 65u, 500u, 3000u}) {
      Entries input;
      for (std::size_t i = 0; i < size; ++i)
        input.push_back(GetParam().entry(random));
      auto list = listOf(input, tuning);
      std::map<const Node *, std::size_t> position;
      for (const Node *node : nodesOf(*list))
        position.emplace(node, position.size());

      list->sort();

      ReferenceModel model{input};
      model.sort();
      ASSERT_TRUE(entriesOf(*list) == model.entries)
          << "size " << size << ", capacity " << tuning.bucketCapacity;
      const std::vector<const Node *> sorted = nodesOf(*list);
      for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
        if (sameEntry(sorted[i], sorted[i + 1])) {
          ASSERT_LT(position[sorted[i]], position[sorted[i + 1]]) << "equal entries swapped";
        }
      expectConsistent(*list);

      // unique() right after, which trusts what the sort knew.
      list->unique();
      model.unique();
      ASSERT_TRUE(entriesOf(*list) == model.entries)
          << "unique, size " << size << ", capacity " << tuning.bucketCapacity;
      expectConsistent(*list);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, SortShapes, ::testing::ValuesIn(kSortShapes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Sort, SortedListIsLeftAsItIs) {
  auto list = listOf({"b", "a", "a"});
  list->sort();
  const Node *first = list->front();
  list->sort();
  EXPECT_EQ(list->front(), first);
  EXPECT_EQ(entriesOf(*list), (Entries{"a", "a", "b"}));
}

// Appends `entry` to the list and to `input`, and notes its node's place.
::testing::AssertionResult appendNoted(WordList &list, const std::string &entry, Entries &input,
                                       std::map<const Node *, std::size_t> &position) {
  if (!list.append(entry.data(), entry.size()))
    return ::testing::AssertionFailure() << "cannot append " << entry;
  position.emplace(list.back(), position.size());
  input.push_back(entry);
  return ::testing::AssertionSuccess();
}

// unique() works segment by segment on a sorted list; runs of equal entries
// that cross segments, fill whole segments or start the list must still
// shrink to one.
TEST(Unique, SortedRunsAcrossSegments) {
  std::mt19937 random(11);
  for (const ListTuning &tuning : {tunings::tiny(), tunings::manySegments(), ListTuning{}}) {
    for (int round = 0; round < 30; ++round) {
      Entries input;
      const std::size_t size = 1 + random() % 400;
      for (std::size_t i = 0; i < size; ++i)
        input.push_back(random() % 3 == 0 ? randomEntry(random)
                                          : std::string(1 + random() % 3, 'q'));
      auto list = listOf(input, tuning);
      ReferenceModel model{input};
      list->sort();
      model.sort();
      list->unique();
      model.unique();
      ASSERT_EQ(entriesOf(*list), model.entries);
      expectConsistent(*list);
      list->unique();
      ASSERT_EQ(entriesOf(*list), model.entries) << "a second unique() changes nothing";
    }
  }
}

TEST(WordList, AppendAfterSortKeepsEverything) {
  auto list = listOf({"b", "a"});
  list->sort();
  ASSERT_TRUE(list->append("0", 1));
  EXPECT_FALSE(list->sorted());
  EXPECT_EQ(entriesOf(*list), (Entries{"a", "b", "0"}));
  list->sort();
  EXPECT_EQ(entriesOf(*list), (Entries{"0", "a", "b"}));
}

// Where each node of `list` stood before sort(), by node.
std::map<const Node *, std::size_t> positionsOf(const WordList &list) {
  std::map<const Node *, std::size_t> position;
  for (const Node *node : nodesOf(list))
    position.emplace(node, position.size());
  return position;
}

// Sorted entries, each node after every equal one that stood before it.
void expectSortedStably(const WordList &list, const Entries &input,
                        std::map<const Node *, std::size_t> &position) {
  ReferenceModel model{input};
  model.sort();
  ASSERT_EQ(entriesOf(list), model.entries);
  const std::vector<const Node *> sorted = nodesOf(list);
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    if (sameEntry(sorted[i], sorted[i + 1])) {
      ASSERT_LT(position[sorted[i]], position[sorted[i + 1]]) << "equal entries swapped at " << i;
    }
  expectConsistent(list);
}

// Entries appended to a sorted list are merged into its segments: before,
// between and after them, equal to entries there (and so after those), and
// with leading bytes that no segment has; round after round, thinned by
// unique() in between.
TEST(Sort, AppendedEntriesMergeIntoASortedList) {
  std::mt19937 random(23);
  for (const ListTuning &tuning : {tunings::tiny(), tunings::manySegments(), ListTuning{}}) {
    for (int round = 0; round < 20; ++round) {
      Entries input;
      for (std::size_t n = random() % 300; n != 0; --n)
        input.push_back(randomEntry(random));
      auto list = listOf(input, tuning);
      list->sort();
      for (int more = 0; more < 3; ++more) {
        if (random() % 2 == 0) {
          list->unique();
          input = entriesOf(*list);
        }
        std::map<const Node *, std::size_t> position = positionsOf(*list);
        const std::size_t appended = more == 0 ? 1 : random() % (input.size() + 2);
        for (std::size_t i = 0; i < appended; ++i) {
          std::string entry = random() % 3 == 0 && !input.empty() ? input[random() % input.size()]
                                                                  : randomEntry(random);
          if (random() % 5 == 0)
            entry.insert(0, 1, static_cast<char>(1 + random() % 255));
          if (entry.empty())
            continue;
          ASSERT_TRUE(appendNoted(*list, entry, input, position));
        }
        list->sort();
        ASSERT_TRUE(list->sorted());
        expectSortedStably(*list, input, position);
        if (HasFatalFailure())
          return;
      }
    }
  }
}

// What the sort knew of each entry outlives entries appended and rolled
// back (a file that failed part-way): the tail that the rollback relinks
// still repeats the entry before it.
TEST(Unique, SortsKnowledgeOutlivesARolledBackAppend) {
  for (const ListTuning &tuning : {tunings::tiny(), ListTuning{}}) {
    auto list = listOf({"c", "a", "b", "c", "a"}, tuning); // its last entry a repeat
    list->sort();
    const WordList::Mark mark = list->mark();
    for (const char *more : {"d", "a", "b"})
      ASSERT_TRUE(list->append(more, 1));
    list->rollback(mark);
    ASSERT_TRUE(list->sorted());
    list->unique();
    EXPECT_EQ(entriesOf(*list), (Entries{"a", "b", "c"}));
    expectConsistent(*list);
  }
}

// Entries appended in order are taken as they stand; a tail that is in
// order but for one pair, wherever it lies, must be sorted whole, the walk
// that found the pair having left every node linked as before.
TEST(Sort, AppendedTailsInOrderOrNearlySo) {
  struct Case {
    const char *name;
    std::size_t outOfOrderAt; // the pair (at - 1, at) swapped; 0 for none
  };
  const std::size_t kTail = 400, kMiddle = SIZE_MAX - 1, kLast = SIZE_MAX;
  const Case cases[] = {{"in order", 0},
                        {"first pair", 1},
                        {"second pair", 2},
                        {"middle pair", kMiddle},
                        {"last pair", kLast}};
  std::mt19937 random(41);
  for (const ListTuning &tuning : {tunings::tiny(), ListTuning{}}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      Entries input;
      for (std::size_t n = 0; n < 600; ++n)
        input.push_back(randomEntry(random));
      auto list = listOf(input, tuning);
      list->sort();
      list->unique(); // the tail reuses the released nodes
      input = entriesOf(*list);
      Entries tail;
      for (std::size_t n = 0; n < kTail; ++n)
        tail.push_back(random() % 4 == 0 ? input[random() % input.size()]
                                         : randomEntry(random) + std::to_string(n));
      // Distinct, so that any pair swapped is out of order; a quarter equal
      // to entries of the list, which they must follow.
      std::sort(tail.begin(), tail.end());
      tail.erase(std::unique(tail.begin(), tail.end()), tail.end());
      tail.erase(std::remove(tail.begin(), tail.end(), std::string()), tail.end());
      ASSERT_GT(tail.size(), 100u);
      const std::size_t at = c.outOfOrderAt == kLast     ? tail.size() - 1
                             : c.outOfOrderAt == kMiddle ? tail.size() / 2
                                                         : c.outOfOrderAt;
      if (at != 0)
        std::swap(tail[at - 1], tail[at]);
      std::map<const Node *, std::size_t> position = positionsOf(*list);
      for (const std::string &entry : tail)
        ASSERT_TRUE(appendNoted(*list, entry, input, position));
      list->sort();
      ASSERT_TRUE(list->sorted());
      expectSortedStably(*list, input, position);
      expectConsistent(*list);
    }
  }
}

// A long stretch appended to a sorted list (merged in, as it is shorter than
// the list) lands in one segment, which is cut again; entries added after it
// go anywhere in it, equal ones among them.
TEST(Sort, LongAppendedStretchIsCutAgain) {
  std::mt19937 random(37);
  ListTuning cut = tunings::small();
  cut.segments = 64;
  const ListTuning tuningsTried[] = {cut, tunings::tiny(), ListTuning{}};
  for (const ListTuning &tuning : tuningsTried) {
    Entries input;
    for (int i = 0; i < 2000; ++i)
      input.push_back(randomEntry(random));
    auto list = listOf(input, tuning);
    list->sort();
    std::map<const Node *, std::size_t> position = positionsOf(*list);
    // Some with a line feed, which each piece cut off must count.
    for (int i = 0; i < 1000; ++i)
      ASSERT_TRUE(appendNoted(*list,
                              "m" + std::to_string(random() % 300) + (i % 5 == 0 ? "\nx" : ""),
                              input, position));
    const std::size_t segmentsBefore = list->segmentCount();
    list->sort();
    expectSortedStably(*list, input, position);
    expectConsistent(*list);
    if (&tuning == &tuningsTried[0]) {
      EXPECT_GT(list->segmentCount(), segmentsBefore + 1) << "the stretch is cut";
      std::size_t longest = 0;
      for (std::size_t i = 0; i < list->segmentCount(); ++i)
        longest = std::max(longest, list->segments()[i].count);
      EXPECT_LT(longest, 200u) << "into pieces of about a sorted segment's length";
    }
    for (const char *entry : {"m", "m150", "m150", "m299", "m~", "m0", "a"}) {
      ASSERT_TRUE(appendNoted(*list, entry, input, position));
      list->sort();
      expectSortedStably(*list, input, position);
    }
    expectConsistent(*list);
  }
}

// Lists already in order, or in reverse order, with runs of equal entries:
// emitted in one walk, equal entries in the order they came.
TEST(Sort, ListsInOrderOrReversedStayStable) {
  std::mt19937 random(29);
  for (const ListTuning &tuning : {tunings::tiny(), ListTuning{}}) {
    for (std::size_t size : {2u, 3u, 50u, 1000u, 40000u}) {
      Entries ascending;
      for (std::size_t i = 0; i < size; ++i)
        ascending.push_back(random() % 3 == 0 ? "same" : randomEntry(random));
      std::sort(ascending.begin(), ascending.end());
      for (bool reversed : {false, true}) {
        Entries input = ascending;
        if (reversed)
          std::reverse(input.begin(), input.end());
        auto list = listOf(input, tuning);
        std::map<const Node *, std::size_t> position = positionsOf(*list);
        list->sort();
        expectSortedStably(*list, input, position);
      }
    }
  }
}

// Lists put together from a few sorted pieces, some of them reversed, each
// with runs of equal entries; more pieces than the runs merged at once, too.
TEST(Sort, ListsOfAFewRunsStayStable) {
  std::mt19937 random(31);
  for (const ListTuning &tuning : {tunings::tiny(), ListTuning{}}) {
    for (const std::size_t pieces : {2u, 3u, 8u, 9u, 16u, 64u, 65u, 200u}) {
      for (const std::size_t size : {300u, 5000u}) {
        Entries input;
        for (std::size_t p = 0; p < pieces; ++p) {
          Entries piece;
          for (std::size_t i = 0; i < size / pieces + 1; ++i)
            piece.push_back(random() % 3 == 0 ? "same" : randomEntry(random));
          std::sort(piece.begin(), piece.end());
          if (random() % 2 == 0)
            std::reverse(piece.begin(), piece.end());
          input.insert(input.end(), piece.begin(), piece.end());
        }
        auto list = listOf(input, tuning);
        std::map<const Node *, std::size_t> position = positionsOf(*list);
        list->sort();
        expectSortedStably(*list, input, position);
        expectConsistent(*list);
      }
    }
  }
}

// A node too large for the arena's blocks has an allocation of its own; the
// list's links to it are XORed, so only the arena's own list of such nodes
// keeps it reachable for a leak checker.
TEST(WordList, LargeEntriesStayReachable) {
#if LEXORN_TESTS_HAVE_LSAN
  auto list = listOf({"a", std::string(5000, 'L'), std::string(70000, 'M'), "b"});
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  list->sort();
  ASSERT_EQ(entriesOf(*list).size(), 4u);
#else
  GTEST_SKIP() << "needs LeakSanitizer";
#endif
}

TEST(WordList, ClearEmptiesAndStaysUsable) {
  auto list = listOf({"x", std::string(10000, 'L'), "y"});
  list->sort();
  list->clear();
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(list->front(), nullptr);
  EXPECT_FALSE(list->sorted());
  ASSERT_TRUE(list->append("z", 1));
  EXPECT_EQ(entriesOf(*list), Entries{"z"});
  expectConsistent(*list);
}

// ThreadSanitizer reports the two threads' race on the planned faults'
// counter before the claim can stop them; the check is the other builds'.
#if !defined(__SANITIZE_THREAD__)
// The merge sort's static scratch serves one sort at a time, which the call
// lock gives the library's calls.  Two lists sorted on two threads without
// it, as a program built on the core might, are stopped where the checks
// are on, not sorted wrongly.
TEST(SortDeathTest, TwoSortsAtOnceAreStopped) {
  if (!kDebugChecks)
    GTEST_SKIP() << "the checks are off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto sortOnTwoThreads = [] {
    auto sortOften = [] {
      WordList list;
      list.tuning().mergeSortOnly = true;
      for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 3000; ++i) {
          const std::string entry = std::to_string((i * 7919) % 3000);
          list.append(entry.data(), entry.size());
        }
        list.sort();
        list.clear();
      }
    };
    std::thread other(sortOften);
    sortOften();
    other.join();
  };
  EXPECT_DEATH(sortOnTwoThreads(), "two sorts at once share one static scratch");
}
#endif

} // namespace
} // namespace lexorn::testing
