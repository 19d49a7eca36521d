// Every number that the public header states is the one the code holds:
// the header is read as text, and each figure is looked for in the
// sentence that states it.  The scratch bound has its own test beside the
// scratch's layout.

#include "platform/file_replacement.h"
#include "support/files.h"
#include "support/small_stack.h"
#include "wordlist/node.h"
#include "wordlist/sort/kept_scratch.h"
#include "wordlist/wordfile/word_file_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace lexorn::testing {
namespace {

#if defined(LEXORN_HEADER_PATH)
// The header's comments as one line of words.
std::string headerWords() {
  const std::string header = readFile(LEXORN_HEADER_PATH);
  std::string words;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const char c = header[i] == '\n' || header[i] == '*' ? ' ' : header[i];
    if (c != ' ' || (!words.empty() && words.back() != ' '))
      words += c;
  }
  return words;
}

TEST(Header, EveryNumberItStatesIsTheCodes) {
  const std::string words = headerWords();
  const std::uint64_t largestEntry =
      std::uint64_t{std::numeric_limits<decltype(std::declval<Node>().size())>::max()} + 1;
  const struct {
    const char *what;
    std::string sentence;
  } numbers[] = {
      {"the pieces of a line",
       "pieces of at most " + std::to_string(kWordFilePieceBytes) + " bytes"},
      {"the largest entry", "an entry of " + std::to_string(largestEntry >> 30) + " GiB or more"},
      {"the scratch kept", "of at most " + std::to_string(KeptScratch::kKeptBytes >> 20) +
                               " MiB, kept for the next sort"},
      {"the stack", "in at most " + std::to_string(kSmallStackBytes >> 10) + " KiB of its stack"},
      {"the temporary name",
       ".NAME.lexorn-" + std::string(FileReplacement::kTemporaryRandomDigits, 'X') + ".tmp"},
  };
  for (const auto &number : numbers)
    EXPECT_NE(words.find(number.sentence), std::string::npos)
        << number.what << ": \"" << number.sentence << "\"";
  EXPECT_EQ(largestEntry, std::uint64_t{4} << 30);
}

// The temporary name the header shows is the one the writer makes, and a
// program looks for.
TEST(Header, TemporaryNamesAreTheWriters) {
  const std::string digits(FileReplacement::kTemporaryRandomDigits, 'a');
  EXPECT_TRUE(isTemporaryNameFor((".w.ini.lexorn-" + digits + ".tmp").c_str(), "w.ini"));
  EXPECT_FALSE(isTemporaryNameFor((".w.ini.lexorn-" + digits + "a.tmp").c_str(), "w.ini"));
  EXPECT_FALSE(isTemporaryNameFor((".w.ini.lexorn-" + digits + ".tmp").c_str(), "x.ini"));
  EXPECT_FALSE(
      isTemporaryNameFor((".w.ini.lexorn-" + digits.substr(1) + "G.tmp").c_str(), "w.ini"));
}
#endif

} // namespace
} // namespace lexorn::testing
