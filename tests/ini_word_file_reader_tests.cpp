// INI word files read back: what the writer writes comes back entry for
// entry, CR LF or LF alone; anything else is refused at its line, with the
// list left as it was.

#include "iniexport/ini_word_file_reader.h"
#include "iniexport/ini_word_file_writer.h"
#include "support/files.h"
#include "support/list_inspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace lexorn::testing {
namespace {

using Entries = std::vector<std::string>;

struct ReaderCase {
  const char *name;
  std::string file;
  Entries entries;    // what is appended, when it reads
  std::size_t line;   // the line that is refused, or 0
  const char *reason; // why
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ReaderCase`; without it a failure would show the raw bytes of the struct.
void PrintTo(const ReaderCase &c, std::ostream *out) { *out << c.name; }

const ReaderCase kReaderCases[] = {
    {"AsWritten", "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n", {"apple", "avocado"}, 0, ""},
    {"LineFeedsAlone", "[word]\n0=\"apple\"\n1=\"b\"\n", {"apple", "b"}, 0, ""},
    {"NoLineEndAtTheEnd", "[word]\r\n0=\"apple\"", {"apple"}, 0, ""},
    {"QuotesEqualsAndHighBytes",
     "[word]\r\n0=\"a\"b=c;\"\r\n1=\"\"\r\n2=\"\xe9t\xe9\"\r\n",
     {"a\"b=c;", "", "\xe9t\xe9"},
     0,
     ""},
    {"AnEntryOfSeveralLines",
     "[word]\r\n0=\"one\r\ntwo\r\n\r\nthree\"\r\n1=\"x\"\r\n",
     {"one\ntwo\n\nthree", "x"},
     0,
     ""},
    {"KeysPastNine",
     "[word]\r\n0=\"0\"\r\n1=\"1\"\r\n2=\"2\"\r\n3=\"3\"\r\n4=\"4\"\r\n5=\"5\"\r\n6=\"6\"\r\n"
     "7=\"7\"\r\n8=\"8\"\r\n9=\"9\"\r\n10=\"10\"\r\n11=\"11\"\r\n",
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
     0,
     ""},
    {"TheHeaderAlone", "[word]\r\n", {}, 0, ""},
    {"Empty", "", {}, 1, "the first line is not [word]"},
    {"AWordFile", "apple\r\nbanana\r\n", {}, 1, "the first line is not [word]"},
    {"AnotherSection", "[words]\r\n0=\"a\"\r\n", {}, 1, "the first line is not [word]"},
    {"KeysFromOne", "[word]\r\n1=\"a\"\r\n", {}, 2, "a key out of order"},
    {"AKeySkipped", "[word]\r\n0=\"a\"\r\n2=\"b\"\r\n", {}, 3, "a key out of order"},
    {"ABlankLineFirst", "[word]\r\n\r\n0=\"a\"\r\n", {}, 2, "a line before the entry keyed 0"},
    {"NoClosingQuote", "[word]\r\n0=\"a\"\r\n1=\"b\r\n", {}, 3, "the value has no closing quote"},
    {"UnquotedValue",
     "[word]\r\n0=apple\r\n",
     {},
     2,
     "the value does not begin with a double quote"},
    {"ByteOrderMarkFirst",
     "\xEF\xBB\xBF[word]\r\n0=\"a\"\r\n",
     {},
     1,
     "the first line is not [word]: the file begins with a byte order mark"},
    {"TrailingText", "[word]\r\n0=\"a\"\r\n; end\r\n", {}, 3, "the value has no closing quote"},
    {"LongLines",
     "[word]\r\n0=\"" + std::string(40, 'a') + "\r\n" + std::string(40, 'b') + "\"\r\n1=\"" +
         std::string(30, 'c') + "\r\r\"\n2=\"\"\r\n",
     {std::string(40, 'a') + "\n" + std::string(40, 'b'), std::string(30, 'c') + "\r\r", ""},
     0,
     ""},
    {"LongLineWithoutItsQuote",
     "[word]\r\n0=\"a\"\r\n1=\"" + std::string(50, 'x') + "\r\n",
     {},
     3,
     "the value has no closing quote"},
    {"LongLineBeforeKeyZero",
     "[word]\r\n" + std::string(50, 'x') + "\r\n",
     {},
     2,
     "a line before the entry keyed 0"},
    {"LongKeyOutOfOrder",
     "[word]\r\n0=\"a\"\r\n5=\"" + std::string(50, 'x') + "\"\r\n",
     {},
     3,
     "a key out of order"},
    {"LongRunOfDigitsOutOfOrder",
     "[word]\r\n0=\"a\"\r\n" + std::string(60, '0') + "=\"\r\n1=\"b\"\r\n",
     {},
     3,
     "a key out of order"},
    {"LongFirstLine", std::string(100, '[') + "\r\n", {}, 1, "the first line is not [word]"},
    {"HeaderWithoutItsLineEnd", "[word]", {}, 0, ""},
    {"HeaderAndALoneCr", "[word]\r0=\"a\"\r\n", {}, 1, "the first line is not [word]"},
};

// Each case read in blocks of every size that cuts its lines somewhere
// else: the header, a key, a CR from its LF, a long line carried or taken
// in pieces.
const std::size_t kBlockSizes[] = {1, 2, 3, 7, 8, 9, 23, 24, kIniReadBlockBytes};

class IniReaderCases : public ::testing::TestWithParam<std::tuple<ReaderCase, std::size_t>> {};

// The same result is expected at each block size, because the size may change only how the bytes
// arrive and not what they mean.
TEST_P(IniReaderCases, EntriesOrTheLineRefused) {
  const ReaderCase &c = std::get<0>(GetParam());
  TempDir dir;
  const std::string path = dir.file("words.ini");
  writeFile(path, c.file);
  WordList list;
  // An entry already in the list makes both outcomes visible: a loaded file's entries must come
  // after it, and a refused file must leave it alone in the list.
  ASSERT_TRUE(list.append("kept", 4));
  const IniReadResult result = readIniWordFile(list, path.c_str(), std::get<1>(GetParam()));
  Entries expected{"kept"};
  if (c.line == 0) {
    EXPECT_EQ(result.kind, IniReadResult::loaded);
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
  } else {
    EXPECT_EQ(result.kind, IniReadResult::malformed);
    EXPECT_EQ(result.line, c.line);
    // Compares the characters of the reason; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(result.reason, c.reason);
  }
  EXPECT_EQ(entriesOf(list), expected) << "nothing of a refused file is kept";
  expectConsistent(list);
}

// The name joins row and block size, such as AsWritten_7. GoogleTest demands unique names of
// letters, digits and underscores, so two rows may not share a name and no block size may appear
// twice.
INSTANTIATE_TEST_SUITE_P(Lexorn, IniReaderCases,
                         ::testing::Combine(::testing::ValuesIn(kReaderCases),
                                            ::testing::ValuesIn(kBlockSizes)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(IniReader, MissingFileCannotBeOpened) {
  TempDir dir;
  WordList list;
  const IniReadResult result = readIniWordFile(list, dir.file("missing.ini").c_str());
  // A file that cannot be opened has a kind of its own, apart from `malformed`, and carries the
  // system's error number.
  EXPECT_EQ(result.kind, IniReadResult::cannotOpen);
  EXPECT_EQ(result.error, ENOENT);
}

// Whatever the writer writes of entries without a CR comes back as the same
// bytes, over many blocks of the reader, with entries of several lines and
// of a few MiB cut by the blocks' ends.
TEST(IniReader, RoundTripGivesTheSameBytes) {
  TempDir dir;
  WordList list;
  // Entries that resemble the format itself: lone quotes, a whole keyed line, the header, and line
  // feeds at either end. With `x` and a line feed, the closing quote stands alone on its line.
  const Entries tricky = {"",           "\"",     "a\"b", "0=\"x\"", "x\n",     "\n",
                          "two\nlines", "\nlead", "=",    "[word]",  "\xff\xfe"};
  for (int i = 0; i < 200000; ++i) {
    std::string entry = "word " + std::to_string(i) + (i % 13 == 0 ? "\nand more" : "");
    // Every 97th entry is one of the 11 tricky ones in turn: 0 gives the empty entry, 97 the lone
    // quote, and 1067, which is 97 times 11, the empty entry again.
    if (i % 97 == 0)
      entry = tricky[static_cast<std::size_t>(i / 97) % tricky.size()];
    // Comes last so that it would win over the choices above. The entry is 3 MiB of one letter,
    // then a line feed and a short second line.
    if (i == 100000)
      entry = std::string(3 << 20, 'L') + "\nL";
    ASSERT_TRUE(list.append(entry.data(), entry.size()));
  }
  const std::string first = dir.file("first.ini"), again = dir.file("again.ini");
  // The empty prefix selects the whole list, so the file holds each entry and its key is its place
  // in the list.
  ASSERT_EQ(writeIniWordFile(list, first.c_str(), "", 0).kind, ExportResult::written);
  WordList read;
  ASSERT_EQ(readIniWordFile(read, first.c_str()).kind, IniReadResult::loaded);
  EXPECT_EQ(entriesOf(read), entriesOf(list));
  expectConsistent(read);
  ASSERT_EQ(writeIniWordFile(read, again.c_str(), "", 0).kind, ExportResult::written);
  const std::string firstBytes = readFile(first), againBytes = readFile(again);
  // With four iterators std::mismatch stops at the end of the shorter file. If one file is the
  // beginning of the other, the sizes in the message tell them apart, and `substr` at the very end
  // gives an empty string rather than throwing.
  const auto differ =
      std::mismatch(firstBytes.begin(), firstBytes.end(), againBytes.begin(), againBytes.end());
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files, each over 3 MiB, when
  // they differ.
  EXPECT_TRUE(firstBytes == againBytes)
      << "sizes " << firstBytes.size() << " and " << againBytes.size() << ", apart from byte "
      << (differ.first - firstBytes.begin()) << ": "
      << firstBytes.substr(static_cast<std::size_t>(differ.first - firstBytes.begin()), 40);
}

} // namespace
} // namespace lexorn::testing
