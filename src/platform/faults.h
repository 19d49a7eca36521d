#pragma once

// Fault injection for tests.  Every allocation, read, write, close and move
// of a file asks these checks first.  Which answers they give is chosen when
// a program is linked: the library and the command-line program link
// faults_off.cpp, where every check says no; tests and fuzz targets link
// faults_planned.cpp, which follows the plan a test sets, so that every
// failure path can be driven on purpose.  The checks stand on paths that
// are taken once per block, buffer or file, never once per entry.

namespace lexorn::faults {

struct Plan {
  // 1-based number of the allocation that fails, counted from the last
  // reset; 0 lets every allocation succeed.
  long failAllocation = 0;
  long allocations = 0;
  // Reads that succeed before every further read fails; negative: none fails.
  long readsBeforeFailure = -1;
  // The same for writes of an output file.
  long writesBeforeFailure = -1;
  // Called as a planned write fails, on the writing thread: what a test
  // makes happen at that moment (a cancel, say).
  void (*whenWriteFails)() = nullptr;
  bool failClose = false;
  // A system error that the replacing move of a file reports instead of
  // moving it (Windows); 0: none.
  unsigned long replaceError = 0;
  // Every plain move of a file fails as access denied (Windows).
  bool failMove = false;
};

// The plan; only programs linked with faults_planned.cpp have one.  It is
// one unsynchronised object for the whole process: a test or a fuzz input
// sets it, and resets it, from one thread while no call of the library
// runs; the checks read it from whatever thread makes the call.  Nothing
// else may plan.
Plan &plan();
inline void reset() { plan() = Plan{}; }

bool allocationFails();
bool readFails();
bool writeFails();
bool closeFails();
unsigned long replaceError();
bool moveFails();

} // namespace lexorn::faults
