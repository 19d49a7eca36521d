/*
 * Checks the INI text that a word list is written to, byte for byte, along with the count returned
 * and what becomes of a file already there. Most tests go through `write`, which folds the
 * writer's result into one number. A table states small files in full, the key counter is tried by
 * itself, and random lists are compared with a reference model that goes through the same appends,
 * sorts and thinning. Where a test expects the output to be left alone, it first puts known
 * content there, so that an untouched file can be told from a rewritten one.
 */
#include "iniexport/ini_text.h"
#include "iniexport/ini_word_file_writer.h"
#include "support/files.h"
#include "support/list_inspection.h"
#include "support/reference_model.h"
#include "support/tunings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

// The lists in this table have entries, so `result` is the number of lines selected, or 0 when
// none begins with `prefix`; failures, which give -1, have tests of their own.
struct WriterCase {
  const char *name;
  Entries entries;
  std::string prefix;
  long result;      // what makeLexorn returns
  std::string file; // the file written; for results below 1 the old file stays
};

void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }

// Keys count the selected entries, not places in the list: in the first row `avocado` is the third
// entry and gets key 1. Quotes inside an entry are not escaped, and only a line feed is changed,
// to CR LF; a lone CR stays as it is.
const WriterCase kWriterCases[] = {
    {"PrefixSelectsInListOrder",
     {"apple", "banana", "avocado"},
     "a",
     2,
     "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n"},
    {"EmptyPrefixSelectsAll", {"b", "a"}, "", 2, "[word]\r\n0=\"b\"\r\n1=\"a\"\r\n"},
    {"PrefixEqualToEntry",
     {"app", "apple", "ap"},
     "app",
     2,
     "[word]\r\n0=\"app\"\r\n1=\"apple\"\r\n"},
    {"PrefixLongerThanEntries", {"app", "ap"}, "apple", 0, ""},
    {"CaseSensitive", {"apple", "Avocado"}, "A", 1, "[word]\r\n0=\"Avocado\"\r\n"},
    {"NothingSelected", {"apple"}, "A", 0, ""},
    {"EmptyEntryOnlyForEmptyPrefix", {"", "a"}, "", 2, "[word]\r\n0=\"\"\r\n1=\"a\"\r\n"},
    {"EmptyEntryNotForPrefix", {"", "a"}, "a", 1, "[word]\r\n0=\"a\"\r\n"},
    {"BytesAsTheyAre",
     {"say \"hi\"", "a=b;[c]", "\xe9\xff\x80", " sp "},
     "",
     4,
     "[word]\r\n0=\"say \"hi\"\"\r\n1=\"a=b;[c]\"\r\n2=\"\xe9\xff\x80\"\r\n3=\" sp \"\r\n"},
    {"LfInEntryBecomesCrLf",
     {"a\nb", "c\rd", "\n"},
     "",
     3,
     "[word]\r\n0=\"a\r\nb\"\r\n1=\"c\rd\"\r\n2=\"\r\n\"\r\n"},
    {"KeysPastNine",
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
     "",
     11,
     "[word]\r\n0=\"0\"\r\n1=\"1\"\r\n2=\"2\"\r\n3=\"3\"\r\n4=\"4\"\r\n5=\"5\"\r\n6=\"6\"\r\n"
     "7=\"7\"\r\n8=\"8\"\r\n9=\"9\"\r\n10=\"10\"\r\n"},
    {"HighBytePrefix",
     {"\xe9t\xe9", "et\xe9", "\xe9"},
     "\xe9",
     2,
     "[word]\r\n0=\"\xe9t\xe9\"\r\n1=\"\xe9\"\r\n"},
};

class WriterCases : public ::testing::TestWithParam<WriterCase> {};

// Passes the prefix with its size, so its bytes are not cut at a zero. The count stands for
// success, and 0 is kept for a list in which nothing matched.
long write(const WordList &list, const std::string &path, const std::string &prefix) {
  const ExportResult r = writeIniWordFile(list, path.c_str(), prefix.data(), prefix.size());
  switch (r.kind) {
  case ExportResult::written:
    return static_cast<long>(r.count);
  case ExportResult::nothingSelected:
    return 0;
  // Takes in the remaining kinds, among them a failed write and an empty list.
  default:
    return -1;
  }
}

TEST_P(WriterCases, WritesExactlyTheseBytes) {
  const WriterCase &c = GetParam();
  TempDir dir;
  const std::string path = dir.file("out.ini");
  writeFile(path, "old content");
  auto list = std::make_unique<WordList>();
  for (const std::string &entry : c.entries)
    ASSERT_TRUE(list->append(entry.data(), entry.size()));

  EXPECT_EQ(write(*list, path, c.prefix), c.result);
  // For a result of 0 the row's `file` is not looked at; the old content must still be there.
  EXPECT_EQ(readFile(path), c.result > 0 ? c.file : "old content");
  EXPECT_EQ(entriesOf(*list), c.entries) << "the list is never changed";
}

INSTANTIATE_TEST_SUITE_P(IniWordFile, WriterCases, ::testing::ValuesIn(kWriterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty list gives -1, unlike a list in which nothing matches, which gives 0.
TEST(IniWordFileWriter, EmptyListTouchesNoFile) {
  TempDir dir;
  auto list = std::make_unique<WordList>();
  EXPECT_EQ(write(*list, dir.file("out.ini"), ""), -1);
  EXPECT_FALSE(fileExists(dir.file("out.ini")));
}

TEST(IniWordFileWriter, UnopenableOutputIsMinusOne) {
  TempDir dir;
  auto list = std::make_unique<WordList>();
  ASSERT_TRUE(list->append("a", 1));
  EXPECT_EQ(write(*list, dir.path(), ""), -1) << "a directory";
  EXPECT_EQ(write(*list, dir.file("no/such/dir.ini"), ""), -1);
#if !defined(_WIN32)
  // On Linux this device answers writes with ENOSPC, as a full disk would.
  EXPECT_EQ(write(*list, "/dev/full", ""), -1) << "the write fails";
#endif
}

// The selection of nothing comes between two that succeed: the first text must survive it, and the
// third call must replace that text whole, with its keys starting from 0 again.
TEST(IniWordFileWriter, SecondCallReplacesOnlyWhenItSelects) {
  TempDir dir;
  const std::string path = dir.file("out.ini");
  auto list = std::make_unique<WordList>();
  for (const char *entry : {"apple", "banana"})
    ASSERT_TRUE(list->append(entry, std::strlen(entry)));
  ASSERT_EQ(write(*list, path, "a"), 1);
  EXPECT_EQ(write(*list, path, "c"), 0);
  EXPECT_EQ(readFile(path), "[word]\r\n0=\"apple\"\r\n");
  EXPECT_EQ(write(*list, path, "b"), 1);
  EXPECT_EQ(readFile(path), "[word]\r\n0=\"banana\"\r\n");
}

// A sorted list is written segment by segment through several chains; every
// prefix must give what a plain walk gives, on sorted and unsorted lists,
// whatever the size of the output buffer, with lines longer than the buffer.
// The counted keys across every change of length up to the largest key a
// file gets, each line's head put where a line ends right after it.
TEST(IniWordFileWriter, CountedKeysSpellTheirNumbers) {
  // Each start is followed for three keys, so 98 gives 98, 99 and 100 and carries into a third
  // digit. The last start ends at 2147483647, the largest 32-bit signed value.
  for (const std::uint32_t from : {0u, 7u, 98u, 9'998u, 99'998u, 999'998u, 9'999'998u, 99'999'998u,
                                   999'999'998u, 2'147'483'645u}) {
    ini::DecimalKey key(from);
    for (std::uint32_t k = from; k < from + 3; ++k, key.next()) {
      const std::string expected = std::to_string(k) + "=\"";
      // The longest head is ten digits and two more characters. With the four bytes left in front,
      // that uses 16 of the 24 and leaves at least eight behind it to show a write past the end.
      char out[24];
      std::memset(out, '#', sizeof out);
      char *end = key.put(out + 4);
      EXPECT_EQ(std::string(out + 4, end), expected);
      EXPECT_EQ(std::string(out, out + 4), "####") << "nothing before the head";
      EXPECT_EQ(std::string(end, out + sizeof out),
                std::string(static_cast<std::size_t>(out + sizeof out - end), '#'))
          << "nothing after the head";
    }
  }
}

TEST(IniWordFileWriter, EveryPathMatchesTheModel) {
  std::mt19937 random(3);
  // An entry is two of these joined, so there are at most 100 different ones and longer lists are
  // full of repeats. The last piece is 98 bytes, more than the two smallest buffers hold.
  const std::vector<std::string> pieces = {
      "",     "a", "b",   "ab", "abc",
      "\xe9", "B", "a\n", "zz", "\n\nlong\n" + std::string(90, 'x') + "\n"};
  // `abca` is found only across the join of two pieces, while no entry begins with `c` or the byte
  // 0xFF, so those two select nothing.
  const std::vector<std::string> prefixes = {"",     "a", "ab", "abc", "abca", "b",   "B",
                                             "\xe9", "z", "zz", "c",   "a\n",  "\xff"};
  // Each list tuning with a buffer size: smaller than many lines, about a
  // few segments, and the default.
  const std::pair<ListTuning, std::size_t> tunings[] = {
      {tunings::tiny(), 16},
      {tunings::oneSegment(), 45},
      {tunings::fewSegments(), 300},
      {ListTuning{}, ListTuning{}.writeBufferBytes}};
  TempDir dir;
  for (const auto &[tuning, bufferBytes] : tunings) {
    for (int round = 0; round < 12; ++round) {
      ReferenceModel model;
      auto list = std::make_unique<WordList>();
      list->tuning() = tuning;
      // Has to follow the assignment of the whole tuning, which would otherwise overwrite the
      // buffer size.
      list->tuning().writeBufferBytes = bufferBytes;
      // At least one entry, as an empty list is a failure and not a selection of nothing.
      const std::size_t size = 1 + random() % 300;
      for (std::size_t i = 0; i < size; ++i) {
        std::string entry = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
        model.entries.push_back(entry);
        ASSERT_TRUE(list->append(entry.data(), entry.size()));
      }
      // Rounds go in threes: 0 leaves the list as appended, 1 sorts it, 2 sorts and then thins it.
      // List and model must take the same steps in the same order.
      if (round % 3 != 0) {
        list->sort();
        model.sort();
      }
      if (round % 3 == 2) {
        list->unique();
        model.unique();
      }
      for (const std::string &prefix : prefixes) {
        std::string expected;
        const long expectedResult = model.iniFile(prefix, expected);
        const std::string path = dir.file("out.ini");
        // Written anew for each prefix, so that the text of an earlier prefix cannot pass for this
        // one's.
        writeFile(path, "untouched");
        ASSERT_EQ(write(*list, path, prefix), expectedResult) << "prefix '" << prefix << "'";
        ASSERT_EQ(readFile(path), expectedResult > 0 ? expected : "untouched")
            << "prefix '" << prefix << "', round " << round;
      }
    }
  }
}

} // namespace
} // namespace lexorn::testing
