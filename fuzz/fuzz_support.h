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
  for (const Node *node = list.front(); node != nullptr; node = node->next)
    result.emplace_back(node->data(), node->size);
  return result;
}

[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "lexorn fuzz: %s\n", what);
  std::abort();
}

// Links that agree both ways, and counts that match the entries.
inline void checkLinks(const WordList &list) {
  std::size_t count = 0;
  const Node *previous = nullptr;
  for (const Node *node = list.front(); node != nullptr; node = node->next) {
    if (node->prev != previous)
      fail("a back link is wrong");
    previous = node;
    ++count;
  }
  if (count != list.size())
    fail("the count is wrong");
}

} // namespace lexorn::fuzzing
