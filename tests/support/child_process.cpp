/*
 * Runs work in a forked child and reaps it, so that a crash or hang there reaches the parent as a
 * plain status.
 */
#include "child_process.h"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lexorn::testing {

ChildEnding waitForChild(pid_t child, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  int status = 0;
  if (limit == std::chrono::milliseconds::zero()) {
    waitpid(child, &status, 0);
  } else {
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (Clock::now() - start > limit) {
        kill(child, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(child, &status, 0);
        return {kOutlived, since()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A child ended by signal 9 gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), since()};
}

ChildEnding runInChild(const std::function<int()> &work, std::chrono::milliseconds limit) {
  // Empties the stdio buffers first, as the child would inherit a copy of pending output.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0)
    _exit(work());
  return waitForChild(child, limit);
}

} // namespace lexorn::testing
