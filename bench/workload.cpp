#include "workload.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lexorn::bench {

namespace {
constexpr std::uint64_t kSeed = 20261222;

bool writeLines(const std::vector<std::string> &lines, const std::string &path,
                std::string &error) {
  std::string text;
  for (const std::string &line : lines) {
    text += line;
    text += '\n';
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
  for (std::size_t i = lines.size(); i > 1; --i)
    std::swap(lines[i - 1], lines[random.below(i)]);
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
    if (!lines.empty() && random.below(3) == 0) {
      lines.push_back(lines[random.below(lines.size())]);
      continue;
    }
    std::string word(3 + random.below(13), 'a');
    for (char &c : word)
      c = static_cast<char>('a' + random.below(26));
    lines.push_back(word);
  }
  return writeLines(lines, path, error);
}

} // namespace lexorn::bench
