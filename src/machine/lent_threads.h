#pragma once

#include <cstddef>

namespace lexorn {

// Threads that a program lends the list's long steps.  The library starts no
// thread of its own, and its exported calls lend none; a program built on
// the core may lend its threads to sort(), unique() and the writer, which
// then cut a long list into parts worked on at once, with the same result as
// on one thread.
struct LentThreads {
  // Calls task(taskContext, i) once for every i below `tasks`, each on any
  // of the program's threads (the caller's among them), as many at once as
  // there are threads, and returns once every call has returned.
  void (*runTogether)(void *context, std::size_t tasks,
                      void (*task)(void *taskContext, std::size_t i), void *taskContext);
  void *context;
  std::size_t count; // threads: tasks worth running at once
};

} // namespace lexorn
