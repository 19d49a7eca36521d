/*
 * Writes the word files that benchmark runs read, one entry per line, each line ended by LF. Every
 * writer returns false with a message in `error` on failure. Three of them build the whole list in
 * memory and hand it to writeLines(); writeSortShape() instead picks a function that makes entry i
 * and writes in chunks, and writeRepeated() copies bytes. Random choices come from a SplitMix64
 * made afresh in each call from a fixed seed, in most cases mixed with the count, so the order of
 * calls does not affect what a file holds.
 */
#include "workload.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace lexorn::bench {

namespace {
// Changing this changes the entries of each random workload, so timings taken before and after
// would no longer compare like with like.
constexpr std::uint64_t kSeed = 20261222;

// Joins the lines into one buffer and writes it with a single call. An empty list gives an empty
// file.
bool writeLines(const std::vector<std::string> &lines, const std::string &path,
                std::string &error) {
  std::string text;
  for (const std::string &line : lines) {
    text += line;
    text += '\n';
  }
  // Binary mode keeps LF as one byte on Windows, where text mode would write CR LF.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // One test covers both failures: a write to a stream that did not open leaves it failed.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
} // namespace

bool writeRealWorkload(const std::vector<std::string> &lists, std::uint64_t extraDraws,
                       const std::string &path, std::string &error) {
  std::vector<std::string> lines;
  for (const std::string &list : lists) {
    std::ifstream in(list, std::ios::binary);
    if (!in) {
      error = "cannot read word list " + list;
      return false;
    }
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
  }
  SplitMix64 random(kSeed);
  // A Fisher-Yates shuffle: slot i - 1 swaps with a slot from 0 to i - 1, itself included, then is
  // left alone. Lists of no or one line skip the loop, which also keeps the bound above zero.
  for (std::size_t i = lines.size(); i > 1; --i)
    std::swap(lines[i - 1], lines[random.below(i)]);
  // Fixed before the list grows, so that extra draws come from the shuffled input lines and not
  // from earlier draws. When it is 0 the loop must not run, as below(0) would divide by zero.
  const std::size_t original = lines.size();
  for (std::uint64_t i = 0; i < extraDraws && original != 0; ++i)
    lines.push_back(lines[random.below(original)]);
  return writeLines(lines, path, error);
}

bool writeSyntheticWorkload(std::uint64_t count, const std::string &path, std::string &error) {
  SplitMix64 random(kSeed + count);
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // The empty test comes first: the first word has nothing to repeat, and below(0) would divide
    // by zero.
    if (!lines.empty() && random.below(3) == 0) {
      lines.push_back(lines[random.below(lines.size())]);
      continue;
    }
    // below(13) gives 0 to 12, hence lengths of 3 to 15.
    std::string word(3 + random.below(13), 'a');
    for (char &c : word)
      c = static_cast<char>('a' + random.below(26));
    lines.push_back(word);
  }
  return writeLines(lines, path, error);
}

bool writeShapedWorkload(const std::string &shape, std::uint64_t count, const std::string &path,
                         std::string &error) {
  SplitMix64 random(kSeed ^ count);
  // Text of 0 to `most` letters, so letters(2) can be empty and "tiny" then yields an empty line.
  auto letters = [&](std::uint64_t most) {
    std::string text(random.below(most + 1), 'a');
    for (char &c : text)
      c = static_cast<char>('a' + random.below(26));
    return text;
  };
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (shape == "heavy")
      lines.push_back((random.below(10) != 0 ? "ni" : letters(2)) + letters(12));
    else if (shape == "equal")
      lines.push_back("an entry repeated throughout the list");
    else if (shape == "prefix")
      lines.push_back("https://www.example.org/archive/" + letters(3) + "/" + letters(20));
    else if (shape == "tiny")
      lines.push_back(letters(2));
    else {
      error = "no workload of shape " + shape;
      return false;
    }
  }
  return writeLines(lines, path, error);
}

const std::vector<std::string> &sortShapes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> shapes = {
      "words", "random", "sorted", "reversed", "equal", "urls", "numbers", "prefix56", "prefix100",
      "equal900", "alternate", "equal998", "missedpairs",
      // Nearly sorted words, and few distinct values.
      "organpipe", "oneout", "reversedtail", "sawtooth", "few4"};
  return shapes;
}

bool writeSortShape(const std::string &shape, std::uint64_t count, const std::string &realWords,
                    const std::string &path, std::string &error) {
  // The shape is not part of the seed: two shapes of equal count start from the same sequence of
  // draws.
  SplitMix64 random(kSeed + 7 * count);
  auto letters = [&](std::uint64_t least, std::uint64_t most) {
    // Both bounds are included: for 4 and 12 it adds 0 to 8 to 4.
    std::string text(least + random.below(most - least + 1), 'a');
    for (char &c : text)
      c = static_cast<char>('a' + random.below(26));
    return text;
  };
  // Any byte an entry of a word file can hold: not NUL, LF, CR or 0x1A.
  auto anyBytes = [&](std::uint64_t least, std::uint64_t most) {
    std::string text(least + random.below(most - least + 1), 'a');
    for (char &c : text) {
      unsigned byte = 0;
      // Draws again until the byte is allowed; the starting 0 is itself refused, which gets the
      // loop going.
      while (byte == 0 || byte == '\n' || byte == '\r' || byte == 0x1A)
        byte = static_cast<unsigned>(random.below(256));
      c = static_cast<char>(byte);
    }
    return text;
  };
  std::vector<std::string> words;
  const bool nearlySorted =
      shape == "organpipe" || shape == "oneout" || shape == "reversedtail" || shape == "sawtooth";
  if (shape == "words" || shape == "sorted" || shape == "reversed" || nearlySorted) {
    std::ifstream in(realWords, std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
      all.push_back(line);
    // Catches a file that cannot be opened as well as one without lines, and keeps below() from a
    // bound of zero.
    if (all.empty()) {
      error = "cannot read " + realWords;
      return false;
    }
    // Drawn with replacement, so a word may come up several times and `count` may exceed the
    // number of lines.
    for (std::uint64_t i = 0; i < count; ++i)
      words.push_back(all[random.below(all.size())]);
    if (shape != "words")
      std::sort(words.begin(), words.end());
    if (shape == "reversed")
      std::reverse(words.begin(), words.end());
    // With the five sorted entries a b c d e, count / 2 is 2 and the result is a b e d c.
    if (shape == "organpipe") // up, then down
      std::reverse(words.begin() + static_cast<std::ptrdiff_t>(count / 2), words.end());
    if (shape == "oneout") // the last entry first
      std::rotate(words.begin(), words.end() - 1, words.end());
    if (shape == "reversedtail") // its last eighth reversed
      std::reverse(words.end() - static_cast<std::ptrdiff_t>(count / 8), words.end());
    if (shape == "sawtooth") { // sixteen sorted runs one after another
      std::vector<std::string> runs;
      // Run r takes the sorted entries r, r + 16, r + 32 and so on, so each run is sorted and
      // spans the whole range. Of 40 entries, run 0 gets 0, 16 and 32.
      for (std::size_t run = 0; run < 16; ++run)
        for (std::size_t i = run; i < words.size(); i += 16)
          runs.push_back(words[i]);
      words.swap(runs);
    }
  }
  const std::string shared56(56, 's');
  const std::string shared100(100, 's');
  const std::string shared900(900, 's');
  // The longest entry a line of a word file gives.
  const std::string equal998(998, 'e');
  // The two differ only in their 100th byte, so a comparison must pass 99 equal bytes first.
  const std::string pair[2] = {std::string(99, 'v') + "a", std::string(99, 'v') + "b"};
  // The branches below each assign a lambda of its own type. They capture locals by reference, so
  // `line` must not outlive this call.
  std::function<std::string(std::uint64_t)> line;
  if (!words.empty())
    line = [&](std::uint64_t i) { return words[i]; };
  else if (shape == "random")
    line = [&](std::uint64_t) { return anyBytes(1, 24); };
  else if (shape == "equal")
    line = [](std::uint64_t) { return std::string("an entry repeated throughout the list"); };
  else if (shape == "urls")
    line = [&](std::uint64_t) {
      return "https://www.example.org/archive/" + letters(0, 3) + "/" + letters(0, 20);
    };
  else if (shape == "numbers")
    line = [&](std::uint64_t) { return std::to_string(random.below(10000000000ull)); };
  else if (shape == "prefix56")
    line = [&](std::uint64_t) { return shared56 + letters(4, 12); };
  else if (shape == "prefix100")
    line = [&](std::uint64_t) { return shared100 + letters(4, 12); };
  else if (shape == "equal900")
    line = [&](std::uint64_t) { return shared900 + letters(4, 12); };
  else if (shape == "alternate")
    line = [&](std::uint64_t i) { return pair[i % 2]; };
  else if (shape == "equal998")
    line = [&](std::uint64_t) { return equal998; };
  else if (shape == "missedpairs")
    // The first quarter, which the sort samples, spreads over many pairs;
    // the rest piles onto a few that the sample never saw, split by their
    // third and fourth bytes.
    line = [&](std::uint64_t i) {
      if (i < count / 4)
        return letters(3, 12);
      // The closing 0 ends the C string that the next line joins to the other parts.
      const char lead[3] = {'Q', static_cast<char>('A' + random.below(4)), 0};
      return lead + anyBytes(2, 2) + letters(2, 8);
    };
  else if (shape == "lasthalf")
    // A first half of distinct entries that share their leading byte, then
    // copies of one entry that sorts after them all: unique() leaves the
    // segments of the copies empty.
    line = [&](std::uint64_t i) {
      if (i >= count / 2)
        return std::string("zzzz");
      // Room enough: "w", eight hexadecimal digits and the closing NUL take 10 bytes.
      char text[16];
      // Distinct: an odd multiplier is a one-to-one map of 32-bit numbers.
      std::snprintf(text, sizeof text, "w%08lx",
                    static_cast<unsigned long>(static_cast<std::uint32_t>(i * 2654435761u)));
      return std::string(text);
    };
  else if (shape == "few4")
    line = [&](std::uint64_t) {
      return std::string("few") + static_cast<char>('a' + random.below(4));
    };
  else if (shape == "lexostretch")
    // Entries that share their first bytes, in no order, which a sorted list
    // of words takes as one stretch; "lexorn" sorts among them at the end.
    line = [&](std::uint64_t i) {
      // The product is cut to 32 bits before the remainder. With a count of 10, entry 1 gives
      // "lexo1" and entry 2, whose product wraps to 1013904226, gives "lexo6".
      return "lexo" + std::to_string(static_cast<std::uint32_t>(i * 2654435761u) % count);
    };
  else if (shape == "lastcopies")
    line = [](std::uint64_t) { return std::string("zzzz"); };
  else {
    // Reported before the output is opened, so an unknown shape does not truncate an existing
    // file.
    error = "no workload of shape " + shape;
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text;
  for (std::uint64_t i = 0; i < count && out; ++i) {
    text += line(i);
    text += '\n';
    // Written out at each mebibyte, which bounds the buffer however large the count; the second
    // test sends the remainder after the last entry.
    if (text.size() >= (1u << 20) || i + 1 == count) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool writeRepeated(const std::string &from, int copies, const std::string &path,
                   std::string &error) {
  // The source is read whole into memory before the output is opened.
  std::ifstream in(from, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < copies && out; ++i)
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // An empty source is no error: copying nothing marks `bytes` as failed, not `in`.
  if (!in || !out) {
    error = "cannot repeat " + from + " into " + path;
    return false;
  }
  return true;
}

} // namespace lexorn::bench
