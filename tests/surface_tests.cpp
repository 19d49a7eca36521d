// The C functions as a host calls them, on the process-wide list.

#include "lexorn.h"
#include "platform/faults.h"
#include "support/files.h"
#include "support/list_inspection.h"
#include "surface/word_list_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

class Surface : public ::testing::Test {
protected:
  // The list belongs to the process and outlives each test, so it is emptied both before and
  // after; planned faults are dropped first so that none is left standing when the list is
  // cleared.
  void SetUp() override {
    faults::reset();
    ASSERT_EQ(::clear(), 1);
  }
  void TearDown() override {
    faults::reset();
    ::clear();
  }
  static Entries entries() { return entriesOf(wordList()); }
  TempDir dir;
};

TEST_F(Surface, AppendTakesTextUnchanged) {
  // Empty text and a repeated word each become an entry of their own, and bytes above 0x7f come
  // back as they went in.
  for (const char *text : {"", "apple", "apple", "  tab\t", "\xe9\xff"})
    EXPECT_EQ(::append(text), 1);
  EXPECT_EQ(entries(), (Entries{"", "apple", "apple", "  tab\t", "\xe9\xff"}));
}

TEST_F(Surface, NullPointers) {
  ASSERT_EQ(::append("a"), 1);
  EXPECT_EQ(::append(nullptr), 0);
  EXPECT_EQ(::appendFromFile(nullptr), 0);
  // The list holds an entry here, so the -1 comes from the null path and not from an empty list.
  EXPECT_EQ(::makeLexorn(nullptr, "a"), -1);
  EXPECT_EQ(entries(), Entries{"a"});

  const std::string path = dir.file("out.ini");
  EXPECT_EQ(::makeLexorn(path.c_str(), nullptr), 1) << "a null prefix selects every entry";
  EXPECT_EQ(readFile(path), "[word]\r\n0=\"a\"\r\n");
}

TEST_F(Surface, ClearAndEmptyList) {
  const std::string path = dir.file("out.ini");
  EXPECT_EQ(::clear(), 1) << "already empty";
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), -1);
  ASSERT_EQ(::append("a"), 1);
  EXPECT_EQ(::clear(), 1);
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), -1);
  // Neither refused call may leave a file behind, not even an empty one.
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(::sort(), 1);
  EXPECT_EQ(::unique(), 1);
}

TEST_F(Surface, WordFileResults) {
  writeFile(dir.file("w.txt"), "b\r\na\r\n");
  EXPECT_EQ(::appendFromFile(dir.file("w.txt").c_str()), 1);
  EXPECT_EQ(::appendFromFile(dir.file("missing").c_str()), 0);
  EXPECT_EQ(::appendFromFile(dir.path().c_str()), 0) << "a directory";
  writeFile(dir.file("empty.txt"), "");
  // The result tells whether the file could be read, not whether it held words: an empty one gives
  // 1 and adds nothing.
  EXPECT_EQ(::appendFromFile(dir.file("empty.txt").c_str()), 1);
  EXPECT_EQ(entries(), (Entries{"b", "a"}));
}

// Paths are handed to the C library unchanged, high bytes and all.
TEST_F(Surface, PathsWithHighBytes) {
  // The escape \xe9 ends before the r, which is no hex digit; the byte followed by r is not valid
  // UTF-8, so a conversion on the way would show.
  const std::string in = dir.file("w\xe9rter \xff.txt");
  const std::string out = dir.file("\xe9\x80 out.ini");
  writeFile(in, "wort\n");
  EXPECT_EQ(::appendFromFile(in.c_str()), 1);
  EXPECT_EQ(::makeLexorn(out.c_str(), ""), 1);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"wort\"\r\n");
}

TEST_F(Surface, TypicalUseEndToEnd) {
  writeFile(dir.file("w.txt"), "pear\napple\nPear\napple\navocado\n");
  ASSERT_EQ(::appendFromFile(dir.file("w.txt").c_str()), 1);
  ASSERT_EQ(::append("banana"), 1);
  EXPECT_EQ(::sort(), 1);
  EXPECT_EQ(::unique(), 1);
  // Six words went in. Sorting by byte value puts "Pear" first, since P (0x50) is below a (0x61),
  // and brings the two "apple" entries together, so unique() drops one and five remain.
  EXPECT_EQ(::makeLexorn(dir.file("all.ini").c_str(), ""), 5);
  // The keys count the entries written, not places in the list: "apple" is second in the list but
  // gets key 0.
  EXPECT_EQ(::makeLexorn(dir.file("a.ini").c_str(), "a"), 2);
  // A prefix that matches nothing gives 0, where an empty list gives -1; no file is made either
  // way.
  EXPECT_EQ(::makeLexorn(dir.file("q.ini").c_str(), "q"), 0);
  EXPECT_EQ(
      readFile(dir.file("all.ini")),
      "[word]\r\n0=\"Pear\"\r\n1=\"apple\"\r\n2=\"avocado\"\r\n3=\"banana\"\r\n4=\"pear\"\r\n");
  EXPECT_EQ(readFile(dir.file("a.ini")), "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n");
  EXPECT_FALSE(fileExists(dir.file("q.ini")));
}

} // namespace
} // namespace lexorn::testing
