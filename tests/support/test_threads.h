#pragma once

#include "machine/lent_threads.h"

#include <cstddef>
#include <thread>
#include <vector>

namespace lexorn::testing {

// Threads lent as a program lends them: each task on a thread of its own,
// or every task in turn on the caller's thread, the last first (repeatable,
// and the first task, which a program runs on its own thread, comes last).
// Counts the tasks it was given.
class TestThreads {
public:
  TestThreads(std::size_t threads, bool ownThreads) : threads_(threads), ownThreads_(ownThreads) {}

  LentThreads lent() { return LentThreads{&runTogether, this, threads_}; }
  std::size_t tasks() const { return tasks_; }

private:
  static void runTogether(void *context, std::size_t tasks, void (*task)(void *, std::size_t),
                          void *taskContext) {
    TestThreads &lent = *static_cast<TestThreads *>(context);
    lent.tasks_ += tasks;
    if (!lent.ownThreads_) {
      for (std::size_t i = tasks; i-- != 0;)
        task(taskContext, i);
      return;
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < tasks; ++i)
      threads.emplace_back(task, taskContext, i);
    for (std::thread &thread : threads)
      thread.join();
  }

  std::size_t threads_;
  bool ownThreads_;
  std::size_t tasks_ = 0;
};

} // namespace lexorn::testing
