#pragma once

#include <cstddef>

namespace lexorn {

// Threads that a program lends the sort of one list.  The library starts no
// thread of its own, and its exported calls sort with none; a program built
// on the core may lend a sort its threads, and the sort then cuts a long
// list's distribution into parts sorted at once (sort/radix_sort.cpp), with
// the same order, marks and segments as a sort on one thread.
struct SortHelpers {
  // Calls task(taskContext, i) once for every i below `tasks`, each on any
  // of the program's threads (the caller's among them), as many at once as
  // there are threads, and returns once every call has returned.
  void (*runTogether)(void *context, std::size_t tasks,
                      void (*task)(void *taskContext, std::size_t i), void *taskContext);
  void *context;
  std::size_t threads; // tasks worth running at once
};

} // namespace lexorn
