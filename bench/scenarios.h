#pragma once

// The benchmark's scenarios, each in a file named by what it measures, and
// each chosen by the letter that its recorded figures name it by
// (--scenarios): A and B whole_job.cpp, C operations_alone.cpp, D
// call_price.cpp, R ini_read_back.cpp, S growth.cpp, T sort_shapes.cpp, W
// builds_side_by_side.cpp, and H, the whole program as a user times it,
// bench/whole_process.py, which scripts/benchmark.sh runs.  Each prints its
// table and returns false when a run failed or the outputs differ.

#include "harness.h"

#include <string>

namespace lexorn::bench {

// A, or B with one file per letter: load, sort, unique and write the real
// words, against GNU sort with awk and the textbook build.
bool wholeJob(const Settings &settings, const std::string &input, bool perLetter);
// Each operation alone on synthetic words, and lists of few leading bytes.
bool operationsAlone(const Settings &settings);
// One append() call per line: the price of a call.
bool callPrice(const Settings &settings, const std::string &input);
// Scenarios A and B through the timing host of every build, side by side.
bool buildsSideBySide(const Settings &settings, const std::string &input);
// Scenario A at two sizes: the cost per entry as the list grows.
bool growthPerEntry(const Settings &settings, const std::string &input);
// sort() alone on every shape and size, against other revisions.
bool sortShapes(const Settings &settings, const std::string &realWords);
// A database read back with -i, against the same entries as a word file.
bool iniReadBack(const Settings &settings, const std::string &input);

} // namespace lexorn::bench
