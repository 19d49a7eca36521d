// Running out of memory and failing I/O: every call gives its documented
// result and leaves the list exactly as it was.

#include "iniexport/ini_word_file_writer.h"
#include "lexorn.h"
#include "platform/faults.h"
#include "support/files.h"
#include "support/list_inspection.h"
#include "surface/word_list_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

class Faults : public ::testing::Test {
protected:
  void SetUp() override {
    faults::reset();
    ::clear();
  }
  void TearDown() override {
    faults::reset();
    ::clear();
    wordList().tuning() = ListTuning{};
  }
  static Entries entries() { return entriesOf(wordList()); }

  // Fills the list with a few entries, sorted or not, so that "unchanged"
  // means more than "still empty".
  static void fillList(bool sorted) {
    for (const char *entry : {"m", "c", "x", "c"})
      ASSERT_EQ(::append(entry), 1);
    if (sorted)
      ::sort();
  }

  // Runs `call` with the n-th allocation failing, for n = 1, 2, ... until
  // a run needs fewer allocations than n; each failing run must give
  // `failure` and leave the list unchanged.  Returns the runs that failed.
  template <typename Call> long everyAllocationFails(Call call, long failure, long success) {
    for (long n = 1;; ++n) {
      const Entries before = entries();
      faults::plan().allocations = 0;
      faults::plan().failAllocation = n;
      const long result = call();
      const bool hit = faults::plan().allocations >= n;
      faults::plan().failAllocation = 0;
      if (!hit) {
        EXPECT_EQ(result, success) << "with no failure";
        return n - 1;
      }
      EXPECT_EQ(result, failure) << "allocation " << n;
      EXPECT_EQ(entries(), before) << "allocation " << n;
      expectConsistent(wordList());
      if (::testing::Test::HasFailure())
        return n;
    }
  }

  TempDir dir;
};

TEST_F(Faults, AppendOutOfMemory) {
  fillList(false);
  ::clear(); // the arena holds no block now, so the next entry needs one
  EXPECT_EQ(everyAllocationFails([] { return ::append("entry"); }, 0, 1), 1);
  const std::string huge(10000, 'h'); // a node of its own
  EXPECT_EQ(everyAllocationFails([&] { return ::append(huge.c_str()); }, 0, 1), 1);
  EXPECT_EQ(entries(), (Entries{"entry", huge}));
}

TEST_F(Faults, AppendFromFileOutOfMemory) {
  std::string big;
  while (big.size() < 5 * (std::size_t{1} << 20))
    big += "word" + std::to_string(big.size()) + "\r\n";
  writeFile(dir.file("small.txt"), "b\na\n");
  writeFile(dir.file("big.txt"), big);
  for (bool sorted : {false, true}) {
    ::clear();
    fillList(sorted);
    for (const char *name : {"small.txt", "big.txt"}) {
      const std::string path = dir.file(name);
      const long failures =
          everyAllocationFails([&] { return ::appendFromFile(path.c_str()); }, 0, 1);
      EXPECT_GE(failures, 1) << name;
    }
    if (sorted) {
      // After a rolled back load the list still sorts and writes correctly.
      ::sort();
      EXPECT_EQ(::makeLexorn(dir.file("o.ini").c_str(), "c"), 2);
    }
  }
}

// A short list's scratch is kept for the next sort; a long list's is not.
TEST_F(Faults, ShortSortsKeepTheirScratch) {
  for (const int size : {1000, 100000}) {
    long allocations[2];
    for (long &made : allocations) {
      ::clear();
      for (int i = 0; i < size; ++i)
        ASSERT_EQ(::append(std::to_string(i * 7919 % size).c_str()), 1);
      faults::plan().allocations = 0;
      EXPECT_EQ(::sort(), 1);
      made = faults::plan().allocations;
      expectConsistent(wordList());
    }
    EXPECT_EQ(allocations[1], size == 1000 ? 0 : 1) << size << " entries";
  }
}

// sort asks for one block of scratch, never one per entry, and unique for
// nothing.  Without its scratch sort gives the same order, and sort and
// unique still return 1.
TEST_F(Faults, SortNeedsOneBlockAndNeverFails) {
  for (bool scratchFails : {false, true}) {
    ::clear();
    for (int i = 0; i < 50000; ++i)
      ASSERT_EQ(::append(std::to_string(i * 7919 % 20000).c_str()), 1);
    faults::plan().allocations = 0;
    faults::plan().failAllocation = scratchFails ? 1 : 0;
    EXPECT_EQ(::sort(), 1);
    EXPECT_EQ(::unique(), 1);
    EXPECT_EQ(faults::plan().allocations, 1);
    faults::reset();
    Entries expected;
    for (int i = 0; i < 20000; ++i)
      expected.push_back(std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected) << (scratchFails ? "without scratch" : "with scratch");
    expectConsistent(wordList());
  }
}

// Every allocation, write and close of makeLexorn, made to fail one at a
// time: each gives -1 and leaves the old file, or no file, exactly as it was,
// with nothing else beside it.  A small output buffer makes many writes.
TEST_F(Faults, MakeLexornFailureKeepsTheOldFile) {
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(::append(("entry number " + std::to_string(i)).c_str()), 1);
  wordList().tuning().writeBufferBytes = 100;
  const std::string path = dir.file("out.ini");
  const std::string old = "[word]\r\n0=\"old\"\r\n";
  for (bool oldFile : {true, false}) {
    auto makeFailing = [&](const std::string &what) {
      if (oldFile)
        writeFile(path, old);
      else
        std::remove(path.c_str());
      const std::vector<std::string> namesBefore = namesIn(dir.path());
      const long result = ::makeLexorn(path.c_str(), "");
      if (result != -1)
        return result;
      bool exists = false;
      EXPECT_EQ(readFile(path, &exists), oldFile ? old : "") << what;
      EXPECT_EQ(exists, oldFile) << what;
      EXPECT_EQ(namesIn(dir.path()), namesBefore) << what;
      return result;
    };
    for (long n = 1;; ++n) {
      faults::plan().allocations = 0;
      faults::plan().failAllocation = n;
      const long result = makeFailing("allocation " + std::to_string(n));
      const bool hit = faults::plan().allocations >= n;
      faults::plan().failAllocation = 0;
      EXPECT_EQ(result, hit ? -1 : 40) << "allocation " << n;
      if (!hit)
        break;
    }
    long writes = 0;
    for (;; ++writes) {
      faults::plan().writesBeforeFailure = writes;
      const long result = makeFailing("write " + std::to_string(writes + 1));
      faults::plan().writesBeforeFailure = -1;
      if (result != -1)
        break;
      ASSERT_LT(writes, 1000);
    }
    EXPECT_GT(writes, 5) << "the text goes out in many writes";
    faults::plan().failClose = true;
    EXPECT_EQ(makeFailing("close"), -1);
    faults::plan().failClose = false;
  }
  EXPECT_EQ(entries().size(), 40u);
}

TEST_F(Faults, ReadErrorPartWayLeavesListAsItWas) {
  std::string big;
  while (big.size() < 3 * (std::size_t{1} << 20))
    big += "entry\n";
  writeFile(dir.file("big.txt"), big);
  fillList(false);
  const Entries before = entries();
  faults::plan().readsBeforeFailure = 1; // the first block arrives, the second fails
  EXPECT_EQ(::appendFromFile(dir.file("big.txt").c_str()), 0);
  EXPECT_EQ(entries(), before);
  faults::plan().readsBeforeFailure = -1;
  EXPECT_EQ(::appendFromFile(dir.file("big.txt").c_str()), 1);
}

TEST_F(Faults, WriteOrCloseFailureIsMinusOne) {
  fillList(false);
#if !defined(_WIN32)
  EXPECT_EQ(::makeLexorn("/dev/full", ""), -1);
#endif
  faults::plan().failClose = true;
  EXPECT_EQ(::makeLexorn(dir.file("out.ini").c_str(), ""), -1);
  faults::plan().failClose = false;
  EXPECT_EQ(::makeLexorn(dir.file("out.ini").c_str(), ""), 4);
  EXPECT_EQ(readFile(dir.file("out.ini")),
            "[word]\r\n0=\"m\"\r\n1=\"c\"\r\n2=\"x\"\r\n3=\"c\"\r\n");
  EXPECT_EQ(entries(), (Entries{"m", "c", "x", "c"}));
}

} // namespace
} // namespace lexorn::testing
