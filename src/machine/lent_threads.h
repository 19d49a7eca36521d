#pragma once

#include <cstddef>
#include <cstdint>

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

  // Parts worth cutting a step into: more than the threads, which evens out
  // what the parts cost, as a thread done with one takes the next.
  static constexpr std::size_t kPartsPerThread = 4;
  static constexpr std::size_t kMostParts = 32;
  std::size_t partsWanted() const {
    return count < kMostParts / kPartsPerThread ? count * kPartsPerThread : kMostParts;
  }
};

// Cuts `items` items, item i weighing weightOf(i) and all of them `total`,
// into at most `wanted` stretches of about equal weight, each of one item
// or more: the first item of each goes to `begins`, and `items` after the
// last; returns how many.  `begins` has room for wanted + 1; `items` is not
// zero.
template <typename WeightOf>
std::size_t cutEvenly(std::size_t items, std::uint64_t total, std::size_t wanted,
                      WeightOf &&weightOf, std::size_t *begins) {
  std::size_t parts = 0;
  std::uint64_t taken = 0;
  begins[0] = 0;
  for (std::size_t i = 0; i + 1 < items; ++i) {
    taken += weightOf(i);
    if (parts + 1 < wanted && taken * wanted >= (parts + 1) * total)
      begins[++parts] = i + 1;
  }
  begins[++parts] = items;
  return parts;
}

} // namespace lexorn
