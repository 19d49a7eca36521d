#include "harness.h"
#include "scenarios.h"
#include "workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

// Scenario S: scenario A on the real words and on `scale` copies of them,
// and each step's cost per entry at both sizes.  A cost that grows with the
// list more than its logarithm would shows where the memory stops keeping
// up.
bool growthPerEntry(const Settings &settings, const std::string &input) {
  const std::string repeated =
      settings.workdir + "/real-words-x" + std::to_string(settings.scale) + ".txt";
  std::string error;
  if (!fs::exists(repeated) &&
      !lexorn::bench::writeRepeated(input, settings.scale, repeated, error)) {
    std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
    return false;
  }
  auto countLines = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<double>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  };
  const double entries = countLines(input);
  const std::string files[2] = {input, repeated};
  const double sizes[2] = {entries, entries * settings.scale};
  // The two sizes take turns, one run each per round, so that a slow spell
  // of the machine falls on both.
  Runs runs[2];
  const std::string out = freshDir(settings.workdir + "/S");
  for (int round = 0; round < settings.runs; ++round)
    for (int k = 0; k < 2; ++k)
      runs[k].add(inChild([&](Steps &steps) {
        LexornLibrary list;
        return runOperations(list, files[k], out, false, steps);
      }));
  const Summary s[2] = {runs[0].summary(), runs[1].summary()};
  std::printf("\nScenario S: scenario A on the real words and on %d copies of them, ns per "
              "entry, median of %d rounds in which the sizes take turns\n",
              settings.scale, settings.runs);
  const std::string scaled = "x" + std::to_string(settings.scale);
  std::printf("  %-16s %12s %12s %10s\n", "step", "x1", scaled.c_str(), "ratio");
  const char *names[] = {"appendFromFile", "sort", "unique", "makeLexorn all"};
  for (std::size_t i = 0; i < 4 && i < s[0].steps.size() && i < s[1].steps.size(); ++i) {
    const double small = s[0].steps[i] * 1e9 / sizes[0];
    const double large = s[1].steps[i] * 1e9 / sizes[1];
    std::printf("  %-16s %12.1f %12.1f %9.2fx\n", names[i], small, large, large / small);
  }
  std::printf("  %-16s %12.0f %12.0f\n", "entries", sizes[0], sizes[1]);
  std::printf("  %-16s %12.0f %12.0f\n", "peak MiB", s[0].peakMiB, s[1].peakMiB);
  return s[0].ok && s[1].ok;
}

} // namespace lexorn::bench
