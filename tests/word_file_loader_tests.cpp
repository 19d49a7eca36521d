/*
 * Writes byte strings to temporary files, loads them into word lists and compares the resulting
 * entries with expected ones. A table of hand-written cases pins down how bytes become entries,
 * and holds the reference model to the same answers. The tests with large, shifted or random files
 * then take their expected entries from that model, so a change to the splitting rules has to
 * reach the loader, the table and the model together. Other tests cover paths that cannot be
 * opened and loads onto lists that already hold entries.
 */
#include "support/files.h"
#include "support/list_inspection.h"
#include "support/reference_model.h"
#include "wordlist/wordfile/word_file_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace lexorn::testing {
namespace {

// The bytes are a std::string, not a C string, so that a case can hold NULs. The entries are only
// those the load adds, without what the list held before.
struct LoaderCase {
  const char *name;
  std::string file;
  std::vector<std::string> entries;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const LoaderCase &c, std::ostream *out) { *out << c.name; }

std::string bytes(std::size_t count, char c) { return std::string(count, c); }

// A line over 999 bytes is split, with CRs left out of the count: 2500 bytes give pieces of 999,
// 999 and 502, and 1998 give two full pieces with no empty one after them. Literals with a NUL
// need their explicit length, or the string would end at the NUL. Literals break after \x1a
// because a following "a" would be read as another hex digit.
const LoaderCase kLoaderCases[] = {
    {"LfLines", "apple\nbanana\n", {"apple", "banana"}},
    {"CrLfLines", "apple\r\nbanana\r\n", {"apple", "banana"}},
    {"LastLineWithoutLf", "apple\nbanana", {"apple", "banana"}},
    {"BlankLinesSkipped", "\n\napple\n\r\n\nbanana\n\n", {"apple", "banana"}},
    {"SpacesAndTabsKept", "  \n a b \t\n", {"  ", " a b \t"}},
    {"LoneCrJoinsWords", "ab\rcd\n", {"abcd"}},
    {"CrAnywhereDropped", "\ra\rb\r\r\n\rc", {"ab", "c"}},
    {"EndMarkFirst",
     "\x1a"
     "apple\n",
     {}},
    {"EndMarkInLine",
     "apple\nban\x1a"
     "ana\ncherry\n",
     {"apple", "ban"}},
    {"NulCutsLine", std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
    {"NulFirst", std::string("\0abc\nxyz\n", 9), {"xyz"}},
    {"EmptyFile", "", {}},
    {"OnlyLineEnds", "\r\n\n\r\n", {}},
    {"OnlyCrs", "\r\r\r\r", {}},
    {"OnlyEndMarks", "\x1a\x1a\x1a", {}},
    {"HighBytes", "\xe9t\xe9\n\xff\x80\n", {"\xe9t\xe9", "\xff\x80"}},
    {"Duplicates", "a\na\n", {"a", "a"}},
    {"Line998", bytes(998, 'a') + "\n", {bytes(998, 'a')}},
    {"Line999", bytes(999, 'a') + "\n", {bytes(999, 'a')}},
    {"Line1000", bytes(1000, 'a') + "\n", {bytes(999, 'a'), "a"}},
    {"Line1997", bytes(1997, 'a') + "\nz", {bytes(999, 'a'), bytes(998, 'a'), "z"}},
    {"Line1998", bytes(1998, 'a') + "\nz", {bytes(999, 'a'), bytes(999, 'a'), "z"}},
    {"Line2500NoLf", bytes(2500, 'a'), {bytes(999, 'a'), bytes(999, 'a'), bytes(502, 'a')}},
    {"CrsDoNotCountTowardPieces", bytes(998, 'a') + "\r\r\n", {bytes(998, 'a')}},
    {"CrAtPieceBoundary", bytes(998, 'a') + "\rbb\n", {bytes(998, 'a') + "b", "b"}},
    {"NulInSecondPiece",
     bytes(999, 'a') + std::string("x\0y\nz\n", 6),
     {bytes(999, 'a'), "x", "z"}},
    {"NulPieceAfterFullPiece", bytes(999, 'a') + std::string("\0y\n", 3), {bytes(999, 'a')}},
};

class LoaderCases : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderCases, AppendsExactlyTheseEntries) {
  const LoaderCase &c = GetParam();
  TempDir dir;
  writeFile(dir.file("words.txt"), c.file);
  auto list = std::make_unique<WordList>();
  // An entry is there before the load, so a loader that replaced the list's contents would fail
  // every case.
  ASSERT_TRUE(list->append("first", 5));

  EXPECT_EQ(loadWordFile(*list, dir.file("words.txt").c_str()), LoadResult::loaded);

  std::vector<std::string> expected{"first"};
  expected.insert(expected.end(), c.entries.begin(), c.entries.end());
  EXPECT_EQ(entriesOf(*list), expected);
  // Tests further down trust the model for their expected entries, so it is checked here against
  // entries written by hand.
  EXPECT_EQ(ReferenceModel::wordFileEntries(c.file), c.entries) << "the model disagrees";
  expectConsistent(*list);
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WordFile, LoaderCases, ::testing::ValuesIn(kLoaderCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WordFileLoader, CannotOpenLeavesListAlone) {
  TempDir dir;
  auto list = std::make_unique<WordList>();
  ASSERT_TRUE(list->append("kept", 4));
  EXPECT_EQ(loadWordFile(*list, dir.file("missing.txt").c_str()), LoadResult::cannotOpen);
  // On Linux fopen() can open a directory for reading and only the read fails, so this is a
  // different path from a missing file. It must not pass for an empty word file.
  EXPECT_EQ(loadWordFile(*list, dir.path().c_str()), LoadResult::cannotOpen) << "a directory";
  EXPECT_EQ(entriesOf(*list), std::vector<std::string>{"kept"});
}

// Inputs far from what a word file should be still load by the same rules.
TEST(WordFileLoader, HostileFiles) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The letters repeat every 26 bytes and a piece has 999, so each full piece starts 11 letters
  // after the one before. A lost or repeated piece therefore shows in the comparison.
  const std::string longLine = [] {
    std::string line;
    for (std::size_t i = 0; line.size() < 5 * kMiB + 77; ++i)
      line += static_cast<char>('a' + i % 26);
    return line;
  }();
  // In the last file "ab" ends one byte before the 1 MiB mark, so one of the four CRs after it
  // closes the first block and three open the next; the entry is still "abcd".
  const std::pair<const char *, std::string> files[] = {
      {"a 5 MiB line without LF", longLine},
      {"only CRs", std::string(3 * kMiB, '\r')},
      {"only end marks", std::string(kMiB + 5, '\x1a')},
      {"NULs first", std::string(2 * kMiB, '\0') + "\nword\n"},
      {"CRs around a block end", std::string(kMiB - 3, '\r') + "ab\r\r\r\rcd\r\n"},
  };
  TempDir dir;
  for (const auto &file : files) {
    writeFile(dir.file("w.txt"), file.second);
    auto list = std::make_unique<WordList>();
    ASSERT_EQ(loadWordFile(*list, dir.file("w.txt").c_str()), LoadResult::loaded) << file.first;
    EXPECT_EQ(entriesOf(*list), ReferenceModel::wordFileEntries(file.second)) << file.first;
  }
  // Rounds up without using the loader: 5242957 bytes make 5248 full pieces and one of 205, so
  // 5249 entries.
  EXPECT_EQ(ReferenceModel::wordFileEntries(longLine).size(), (longLine.size() + 998) / 999);
}

TEST(WordFileLoader, SameFileTwiceAppendsTwice) {
  TempDir dir;
  writeFile(dir.file("w.txt"), "x\ny\n");
  auto list = std::make_unique<WordList>();
  ASSERT_EQ(loadWordFile(*list, dir.file("w.txt").c_str()), LoadResult::loaded);
  ASSERT_EQ(loadWordFile(*list, dir.file("w.txt").c_str()), LoadResult::loaded);
  EXPECT_EQ(entriesOf(*list), (std::vector<std::string>{"x", "y", "x", "y"}));
}

// The loader reads in blocks of 1 MiB; pieces, CRs, NULs and the end mark
// must come out the same wherever a block ends.
TEST(WordFileLoader, BlockBoundariesChangeNothing) {
  // The load below passes no block size, so this must equal the loader's default. If they
  // differed, the tails would miss the block end and the test would check nothing of interest.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::vector<std::string> tails = {
      bytes(2500, 'x') + "\n",
      bytes(998, 'x') + "\r\n",
      "ab\rcd\n",
      std::string("ab\0cd\n", 6),
      "word\x1a"
      "after\n",
      "\r\r\r\n",
      bytes(999, 'x') + "\n" + "y\n",
      bytes(1000, 'x') + "\r\n",
  };
  // Each shift is where the tail starts, relative to the block end. For the tail of 998 bytes and
  // CR LF, -999 puts the CR last in the block and the LF first in the next, while -998 puts both
  // in the next.
  const long shifts[] = {-1001, -1000, -999, -998, -501, -2, -1, 0, 1, 2, 998, 999};
  TempDir dir;
  for (const std::string &tail : tails) {
    for (long shift : shifts) {
      // Lines of 9 bytes up to the chosen offset, then the tail.
      const std::size_t at = static_cast<std::size_t>(static_cast<long>(kBlock) + shift);
      std::string file;
      while (file.size() + 10 <= at)
        file += "filler12\n";
      // The loop stops with 1 to 9 bytes to go, so the subtraction cannot wrap and the tail always
      // continues an unfinished line. At shift 0 four bytes remain, and a tail of 2500 bytes gives
      // a first piece of 4 "f" and 995 "x".
      file += bytes(at - file.size(), 'f');
      file += tail;
      // Shows that loading goes on properly after the tail, or, after an end mark, that it does
      // not.
      file += "last\n";
      writeFile(dir.file("w.txt"), file);
      auto list = std::make_unique<WordList>();
      ASSERT_EQ(loadWordFile(*list, dir.file("w.txt").c_str()), LoadResult::loaded);
      ASSERT_EQ(entriesOf(*list), ReferenceModel::wordFileEntries(file))
          << "shift " << shift << ", tail of " << tail.size() << " bytes";
    }
  }
}

// A load goes on from whatever the list holds: entries, sorted ones, entries
// that unique() dropped, whose nodes wait to be reused, or nothing after
// clear().  The file is long enough to fill several of the list's blocks of
// nodes.
TEST(WordFileLoader, AppendsAfterWhatTheListHolds) {
  std::string file;
  // Gives 9000 different words, each repeated three or four times, in scattered order, so that
  // sort() and unique() have real work. Every third word is over 16 bytes long.
  for (int i = 0; i < 30000; ++i)
    file += "w" + std::to_string(i % 9000 * 7919 % 100003) +
            (i % 3 == 0 ? "-longer-than-sixteen" : "") + "\n";
  // Few enough lines to fit the room left in the list's last block of nodes,
  // in 64 bytes: lines found a block of bytes at a time, none left over.
  const std::string shortFile = "zeta\nalpha\nzeta\nmu\nalpha\n" + bytes(38, 'k') + "\n";
  TempDir dir;
  writeFile(dir.file("w.txt"), file);
  writeFile(dir.file("short.txt"), shortFile);
  const std::string path = dir.file("w.txt");
  // Failure messages print these as numbers, from 0 for loaded to 3 for cleared.
  enum Before { loaded, sorted, sortedUnique, cleared };
  for (Before before : {loaded, sorted, sortedUnique, cleared}) {
    auto list = std::make_unique<WordList>();
    ReferenceModel model;
    ASSERT_EQ(loadWordFile(*list, path.c_str()), LoadResult::loaded);
    model.appendFile(file);
    if (before == sorted || before == sortedUnique) {
      list->sort();
      model.sort();
    }
    if (before == sortedUnique) {
      list->unique();
      model.unique();
    } else if (before == cleared) {
      list->clear();
      model.entries.clear();
    }
    ASSERT_EQ(loadWordFile(*list, dir.file("short.txt").c_str()), LoadResult::loaded);
    model.appendFile(shortFile);
    // A sort sees the new lines: the list knows it is no longer in order.
    list->sort();
    model.sort();
    ASSERT_EQ(entriesOf(*list), model.entries) << "before: " << before;
    // No sort follows this load: the new entries must stand in file order behind the sorted ones.
    ASSERT_EQ(loadWordFile(*list, path.c_str()), LoadResult::loaded);
    model.appendFile(file);
    EXPECT_EQ(entriesOf(*list), model.entries) << "before: " << before;
    expectConsistent(*list);
  }
}

TEST(WordFileLoader, RandomFilesMatchTheModel) {
  // The fixed seed, used with % and no library distribution, gives the same files in every run, so
  // a failing round can be repeated.
  std::mt19937 random(20261222);
  // The order matters, because a round draws from the first 6, 8 or 9 bytes: 6 leaves out CR, NUL
  // and 0x1A, 8 leaves out only 0x1A. LF stands twice to come up more often.
  const char alphabet[] = {'a', 'b', '\n', '\n', '\xe9', ' ', '\r', '\0', '\x1a'};
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    std::string file;
    // About half the files stay under 3000 bytes; the others can run past two blocks of 1 MiB.
    const std::size_t size = random() % 2 == 0 ? random() % 3000 : random() % 2500000;
    // Most files hold no 0x1A; some no CR or NUL either, which the loader
    // splits by another way.
    const int endMarkOdds = round % 3 == 1 ? 6 : round % 4 == 0 ? 9 : 8;
    while (file.size() < size) {
      const std::size_t run = random() % 1200;
      const char c = alphabet[random() % endMarkOdds];
      // One time in three this adds a run of up to 1199 equal bytes, enough to pass the 999-byte
      // piece limit. A run of 0 adds nothing and the loop draws again.
      file.append(random() % 3 == 0 ? run : 1, c);
      file += random() % 2 ? "" : "word";
    }
    writeFile(dir.file("w.txt"), file);
    auto list = std::make_unique<WordList>();
    // Small blocks put block ends inside pieces, CR runs and end marks.
    const std::size_t block = round % 2 == 0 ? kWordFileBlockBytes : 1 + random() % 3000;
    // A drawn block size is 1 to 3000, never 0; at 1, each byte comes in a block of its own.
    ASSERT_EQ(loadWordFile(*list, dir.file("w.txt").c_str(), block), LoadResult::loaded);
    ASSERT_EQ(entriesOf(*list), ReferenceModel::wordFileEntries(file))
        << "round " << round << ", blocks of " << block;
    expectConsistent(*list);
  }
}

} // namespace
} // namespace lexorn::testing
