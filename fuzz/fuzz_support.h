#pragma once

// What both fuzz targets share: a scratch file, the list as a vector, and a
// failure that stops the fuzzer with a message.

#include "support/reference_model.h"
#include "wordlist/word_list.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace lexorn::fuzzing {

inline std::string scratchPath(const char *name) {
  return "/tmp/lexorn-fuzz-" + std::to_string(getpid()) + "-" + name;
}

inline void writeScratch(const std::string &path, const std::string &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::abort();
  }
  std::fclose(file);
}

inline std::string readScratch(const std::string &path) {
  std::string bytes;
  if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) != 0;)
      bytes.append(block, n);
    std::fclose(file);
  }
  return bytes;
}

inline std::vector<std::string> entriesOf(const WordList &list) {
  std::vector<std::string> result;
  for (ListCursor at = list.start(); at.node != nullptr; at.advance())
    result.emplace_back(at.node->data(), at.node->size());
  return result;
}

[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "lexorn fuzz: %s\n", what);
  std::abort();
}

// Walks that agree both ways, and counts that match the entries.
inline void checkLinks(const WordList &list) {
  std::vector<const Node *> nodes;
  for (ListCursor at = list.start(); at.node != nullptr && nodes.size() <= list.size();
       at.advance())
    nodes.push_back(at.node);
  if (nodes.size() != list.size())
    fail("the count is wrong");
  std::size_t back = nodes.size();
  for (ListCursor at{list.back(), nullptr}; at.node != nullptr; at.advance())
    if (back == 0 || nodes[--back] != at.node)
      fail("the walk from the back differs");
  if (back != 0)
    fail("the walk from the back ends early");
}

} // namespace lexorn::fuzzing
