// A sort lent threads cuts a distributed list into parts by its first
// buckets and sorts them at once, unique() thins groups of segments at once,
// and the writer puts stretches of segments into its buffer at once: the
// order, what unique() keeps and the text must be those of one thread, the
// segments must describe the list, and the nodes dropped must serve the
// entries appended after.

#include "support/list_inspection.h"
#include "support/test_threads.h"
#include "support/tunings.h"

#include "iniexport/ini_text_output.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

struct Shape {
  const char *name;
  Entries (*make)(std::mt19937 &random);
  bool cut; // whether the sort is cut into parts
};

std::string letters(std::mt19937 &random, std::size_t most, char first = 'a', unsigned kinds = 4) {
  std::string text;
  for (std::size_t k = random() % (most + 1); k != 0; --k)
    text += static_cast<char>(first + random() % kinds);
  return text;
}

const Shape kShapes[] = {
    {"EveryLeadingByte",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 6000; ++i)
         entries.push_back(std::string(1, static_cast<char>(1 + random() % 255)) +
                           letters(random, 6));
       return entries;
     },
     true},
    // Two leading bytes, most of the entries in one: buckets split by their
    // next bytes, distributed again and sorted in runs.
    {"TwoLeadingBytesOneHeavy",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 6000; ++i)
         entries.push_back((random() % 8 == 0 ? "b" : "a") + letters(random, 10));
       return entries;
     },
     true},
    {"LongSharedPrefixes",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 4000; ++i)
         entries.push_back(std::string(1, static_cast<char>('p' + random() % 4)) +
                           std::string(20, 'x') + letters(random, 3));
       return entries;
     },
     true},
    // Empty entries, entries with line feeds and repeats of every length.
    {"EmptyEntriesLineFeedsAndRepeats",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 5000; ++i) {
         std::string entry = letters(random, 3, '\n', 100);
         entries.push_back(random() % 10 == 0 ? std::string() : entry);
       }
       return entries;
     },
     true},
    // Entries past the arena's small classes, repeated, beside short ones.
    {"LongEntriesRepeated",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 3000; ++i)
         entries.push_back(std::string(1, static_cast<char>('a' + random() % 20)) +
                           std::string(random() % 2 == 0 ? 300 + random() % 4 : 2, 'x'));
       return entries;
     },
     true},
    // One entry again and again: one bucket, no parts to cut, sorted on the
    // caller's thread.
    {"OneEntryRepeated", [](std::mt19937 &) { return Entries(3000, "zzzz"); }, false},
    // Most entries in one first bucket, split by their next bytes: parts
    // within it.
    {"OneHeavyFirstBucket",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 3000; ++i)
         entries.push_back((random() % 10 == 0 ? "ab" : "zz") + letters(random, 8, 'a', 26));
       return entries;
     },
     true},
    // One leading byte, many first buckets: parts within it.
    {"OneLeadingByte",
     [](std::mt19937 &random) {
       Entries entries;
       for (int i = 0; i < 3000; ++i)
         entries.push_back("z" + letters(random, 8, 'a', 26));
       return entries;
     },
     true},
};

// The list's nodes by the place each had when it was appended.
std::vector<std::size_t> appendedPlaces(const WordList &list,
                                        const std::map<const Node *, std::size_t> &places) {
  std::vector<std::size_t> result;
  for (const Node *node : nodesOf(list))
    result.push_back(places.at(node));
  return result;
}

struct Sorted {
  std::unique_ptr<WordList> list;
  std::vector<std::size_t> order; // appended places, front to back
};

Sorted sortedCopy(const Entries &entries, const ListTuning &tuning, const LentThreads *lent) {
  Sorted sorted{std::make_unique<WordList>(), {}};
  sorted.list->tuning() = tuning;
  for (const std::string &entry : entries)
    EXPECT_TRUE(sorted.list->append(entry.data(), entry.size()));
  std::map<const Node *, std::size_t> places;
  for (const Node *node : nodesOf(*sorted.list))
    places.emplace(node, places.size());
  sorted.list->sort(lent);
  sorted.order = appendedPlaces(*sorted.list, places);
  return sorted;
}

class InParts : public ::testing::TestWithParam<Shape> {};

TEST_P(InParts, SameOrderAndUniqueAsOneThread) {
  const Shape &shape = GetParam();
  std::mt19937 random(46);
  const Entries entries = shape.make(random);
  const ListTuning tuning = tunings::inParts();
  const Sorted alone = sortedCopy(entries, tuning, nullptr);
  const Sorted thinned = sortedCopy(entries, tuning, nullptr);
  thinned.list->unique();
  for (std::size_t threads : {2, 3, 8, 40}) {
    for (bool ownThreads : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (ownThreads ? " threads" : " tasks in turn"));
      TestThreads lent(threads, ownThreads);
      const LentThreads lentThreads = lent.lent();
      const Sorted inParts = sortedCopy(entries, tuning, &lentThreads);
      EXPECT_EQ(lent.tasks() != 0, shape.cut);
      EXPECT_EQ(inParts.order, alone.order) << "stable, in byte order";
      expectConsistent(*inParts.list);
      EXPECT_TRUE(inParts.list->marked());
      const std::size_t sortTasks = lent.tasks();
      inParts.list->unique(&lentThreads);
      EXPECT_GT(lent.tasks(), sortTasks) << "unique() in groups";
      EXPECT_EQ(entriesOf(*inParts.list), entriesOf(*thinned.list));
      expectConsistent(*inParts.list);
      // The dropped nodes, taken back by the arena, hold the entries again.
      for (const std::string &entry : entries)
        ASSERT_TRUE(inParts.list->append(entry.data(), entry.size()));
      inParts.list->sort(&lentThreads);
      inParts.list->unique(&lentThreads);
      EXPECT_EQ(entriesOf(*inParts.list), entriesOf(*thinned.list));
      expectConsistent(*inParts.list);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InParts, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

// With the sizes a program sorts with, a list just long enough is cut, and
// one just short of it is sorted on the caller's thread.
TEST(InParts, FromTheLengthTheTuningSays) {
  std::mt19937 random(7);
  Entries entries;
  ListTuning tuning;
  tuning.partsFrom = 200000;
  for (std::size_t i = 0; i < tuning.partsFrom; ++i)
    entries.push_back(std::string(1, static_cast<char>('A' + random() % 58)) + letters(random, 9));
  const Sorted alone = sortedCopy(entries, tuning, nullptr);
  TestThreads lent(4, true);
  const LentThreads lentThreads = lent.lent();
  const Sorted inParts = sortedCopy(entries, tuning, &lentThreads);
  EXPECT_NE(lent.tasks(), 0u);
  EXPECT_EQ(inParts.order, alone.order);
  expectConsistent(*inParts.list);

  entries.pop_back();
  TestThreads unused(4, true);
  const LentThreads unusedThreads = unused.lent();
  sortedCopy(entries, tuning, &unusedThreads);
  EXPECT_EQ(unused.tasks(), 0u);
}

// The text of `list`'s entries that begin with `prefix`, as the writer puts it.
std::string iniTextOf(const WordList &list, const std::string &prefix, const LentThreads *lent) {
  std::string text;
  const TextSink sink{[](void *context, const char *bytes, std::size_t size) {
                        static_cast<std::string *>(context)->append(bytes, size);
                        return 0;
                      },
                      &text};
  EXPECT_EQ(writeIniText(list, prefix.data(), prefix.size(), sink, lent).kind,
            ExportResult::written);
  return text;
}

// Keys of every width from one digit to six, several buffers full, stretches
// that begin and end anywhere, line feeds within entries, and prefixes of
// one byte and more.
TEST(InParts, WriterPutsTheSameText) {
  std::mt19937 random(3);
  ListTuning tuning;
  tuning.writeBufferBytes = std::size_t{3} << 20;
  for (bool lineFeeds : {false, true}) {
    WordList list;
    list.tuning() = tuning;
    for (int i = 0; i < 300000; ++i) {
      std::string entry = {static_cast<char>('a' + random() % 4),
                           static_cast<char>(random() % 2 == 0 ? 'a' : 'e')};
      entry += letters(random, 12, 'a', 26);
      if (lineFeeds && random() % 50 == 0)
        entry += "\nx";
      ASSERT_TRUE(list.append(entry.data(), entry.size()));
    }
    list.sort();
    for (const char *prefix : {"", "c", "de"}) {
      SCOPED_TRACE(std::string(prefix) + (lineFeeds ? ", line feeds" : ""));
      const std::string alone = iniTextOf(list, prefix, nullptr);
      for (std::size_t threads : {2, 5, 64}) {
        TestThreads lent(threads, true);
        const LentThreads lentThreads = lent.lent();
        EXPECT_TRUE(iniTextOf(list, prefix, &lentThreads) == alone) << threads << " threads";
        EXPECT_NE(lent.tasks(), 0u);
      }
    }
  }
}

// A buffer that fails to go out while lent threads fill the next one ends
// the write with its failure, whichever buffer it was.
TEST(InParts, WriterTellsAFailedWrite) {
  WordList list;
  list.tuning().writeBufferBytes = 64 << 10;
  list.tuning().stretchLeast = 4 << 10;
  std::mt19937 random(9);
  for (int i = 0; i < 100000; ++i) {
    const std::string entry = letters(random, 12, 'a', 26);
    ASSERT_TRUE(list.append(entry.data(), entry.size()));
  }
  list.sort();
  for (int failing : {1, 2, 7}) {
    struct Sink {
      int left;
      std::size_t taken = 0;
    } sink{failing};
    const TextSink failingSink{[](void *context, const char *, std::size_t size) {
                                 Sink &to = *static_cast<Sink *>(context);
                                 if (--to.left == 0)
                                   return 28; // ENOSPC
                                 to.taken += size;
                                 return 0;
                               },
                               &sink};
    TestThreads lent(4, true);
    const LentThreads lentThreads = lent.lent();
    const ExportResult result = writeIniText(list, "", 0, failingSink, &lentThreads);
    EXPECT_EQ(result.kind, ExportResult::writeFailed) << failing;
    EXPECT_EQ(result.error.number, 28) << failing;
    EXPECT_LE(sink.taken, std::size_t{64 << 10} * static_cast<std::size_t>(failing - 1));
  }
}

} // namespace
} // namespace lexorn::testing
