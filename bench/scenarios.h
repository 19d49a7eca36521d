#pragma once

// The benchmark's scenarios, one file each (scenario_*.cpp).  Each prints its
// table and returns false when a run failed or the outputs differ.

#include "harness.h"

#include <string>

namespace lexorn::bench {

// A, or B with one file per letter: load, sort, unique and write the real
// words, against GNU sort with awk and the textbook build.
bool scenarioAB(const Settings &settings, const std::string &input, bool perLetter);
// Each operation alone on synthetic words, and lists of few leading bytes.
bool scenarioC(const Settings &settings);
// One append() call per line: the price of a call.
bool scenarioD(const Settings &settings, const std::string &input);
// Scenarios A and B through the timing host of every build, side by side.
bool scenarioW(const Settings &settings, const std::string &input);
// Scenario A at two sizes: the cost per entry as the list grows.
bool scenarioS(const Settings &settings, const std::string &input);
// sort() alone on every shape and size, against other revisions.
bool scenarioT(const Settings &settings, const std::string &realWords);
// A database read back with -i, against the same entries as a word file.
bool scenarioR(const Settings &settings, const std::string &input);

} // namespace lexorn::bench
