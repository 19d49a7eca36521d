#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lexorn::bench {

// A small, fast generator with a fixed sequence for a given seed.
class SplitMix64 {
public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
  std::uint64_t state_;
};

// The real-word workload: the given word lists concatenated, shuffled with a
// fixed seed, then `extraDraws` lines drawn again from them.  Returns false
// when a list cannot be read.
bool writeRealWorkload(const std::vector<std::string> &lists, std::uint64_t extraDraws,
                       const std::string &path, std::string &error);

// `lines` synthetic words (lower-case letters, 3 to 15 bytes, about one in
// three repeating an earlier word), for runs at chosen sizes.
bool writeSyntheticWorkload(std::uint64_t lines, const std::string &path, std::string &error);

// Lists of `lines` entries whose leading bytes are few, for the sort's hard
// cases: "heavy" (nine in ten start with one pair of bytes), "equal" (one
// entry throughout), "prefix" (URLs that share their first 30 bytes) and
// "tiny" (entries of 0 to 2 bytes).  Returns false for another shape.
bool writeShapedWorkload(const std::string &shape, std::uint64_t lines, const std::string &path,
                         std::string &error);

// The shapes of scenario T, in the order it prints them.
const std::vector<std::string> &sortShapes();

// `lines` entries of one of sortShapes(), or of "lasthalf" and "lastcopies"
// (a list whose repeats leave segments empty, and more of its repeats),
// written line by line; "words", "sorted" and "reversed" draw from the lines
// of `realWords`.  Returns false
// for another shape or when a file cannot be read or written.
bool writeSortShape(const std::string &shape, std::uint64_t lines, const std::string &realWords,
                    const std::string &path, std::string &error);

// `copies` copies of the file at `from`, one after the other.
bool writeRepeated(const std::string &from, int copies, const std::string &path,
                   std::string &error);

} // namespace lexorn::bench
