// Calls from many threads at once take turns: the list and the files come out
// as some one-at-a-time order of the calls gives them.

#include "lexorn.h"
#include "support/concurrent_calls.h"

#include <gtest/gtest.h>

namespace lexorn::testing {
namespace {

const LexornCalls kLexorn = {::append, ::appendFromFile, ::clear, ::sort, ::unique, ::makeLexorn};

TEST(ManyThreads, AppendSortWrite) {
  TempDir dir;
  appendSortWriteFromManyThreads(kLexorn, dir);
}

TEST(ManyThreads, AppendAndClear) {
  TempDir dir;
  appendAndClearFromManyThreads(kLexorn, dir);
}

} // namespace
} // namespace lexorn::testing
