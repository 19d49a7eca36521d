#pragma once

// Work run in a child process of its own, and how a child ended, told one
// way in every test: its exit status, 128 + the number of the signal that
// ended it, or kOutlived for one that ran past its time and was killed.

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace lexorn::testing {

constexpr int kOutlived = -1;

struct ChildEnding {
  int status;
  double seconds; // from the start of the wait
};

// Waits for `child`, at most `limit` (zero: for as long as it takes).
ChildEnding waitForChild(pid_t child,
                         std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

// Runs `work` in a child process, whose exit status is what `work` returns.
ChildEnding runInChild(const std::function<int()> &work,
                       std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

} // namespace lexorn::testing
