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

bool writeShapedWorkload(const std::string &shape, std::uint64_t count, const std::string &path,
                         std::string &error) {
  SplitMix64 random(kSeed ^ count);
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

bool writeRepeated(const std::string &from, int copies, const std::string &path,
                   std::string &error) {
  std::ifstream in(from, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < copies && out; ++i)
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in || !out) {
    error = "cannot repeat " + from + " into " + path;
    return false;
  }
  return true;
}

} // namespace lexorn::bench
