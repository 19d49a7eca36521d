#pragma once

// What both fuzz targets share: a scratch file, and a failure that stops the
// fuzzer with a message.  The list is read and checked by the tests' own
// helpers.

#include "support/files.h"
#include "support/list_consistency.h"
#include "support/reference_model.h"
#include "wordlist/word_list.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace lexorn::fuzzing {

using testing::entriesOf;

inline std::string scratchPath(const char *name) {
  return "/tmp/lexorn-fuzz-" + std::to_string(getpid()) + "-" + name;
}

[[noreturn]] inline void fail(const std::string &what) {
  std::fprintf(stderr, "lexorn fuzz: %s\n", what.c_str());
  std::abort();
}

inline void writeScratch(const std::string &path, const std::string &bytes) {
  testing::writeFile(path, bytes);
  if (testing::readFile(path) != bytes)
    fail("cannot write " + path);
}

inline std::string readScratch(const std::string &path) { return testing::readFile(path); }

// The list held to every rule that the tests hold it to.
inline void checkConsistent(const WordList &list) {
  const std::string wrong = testing::inconsistencyOf(list);
  if (!wrong.empty())
    fail(wrong);
}

} // namespace lexorn::fuzzing
