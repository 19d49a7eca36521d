/*
 * Times load, sort, unique and write as separate steps and prints their cost per entry, first for
 * synthetic lists of each requested size, then for four shaped lists. Input lists are written to
 * the work directory when absent and reused afterwards. The steps run through inChild(), except
 * that shaped lists go through two timing hosts when the first build has a baseline. A failed run,
 * an unwritable input or differing host output makes the result false.
 */
#include "harness.h"
#include "scenarios.h"
#include "textbook.h"
#include "workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

namespace {

// The lists of few leading bytes, through this build and, where the first
// build has a baseline, through the baseline's timing host as well.
bool scenarioCShapes(const Settings &settings) {
  // The empty() test must come first, since front() on an empty vector is undefined.
  const bool withBaseline =
      !settings.builds.empty() && !settings.builds.front().baselineCommand.empty();
  // The joined string is a temporary that lives until printf returns, so its c_str() stays valid
  // for the call.
  std::printf("\n  %llu entries of each shape, ns per entry%s\n",
              static_cast<unsigned long long>(settings.shapedEntries),
              withBaseline ? (", through the timing hosts of " + settings.builds.front().name +
                              " and " + settings.builds.front().baselineName + " in turn")
                                 .c_str()
                           : "");
  std::printf("  %-8s %8s %8s %8s %8s %10s %10s %10s\n", "shape", "load", "sort", "unique", "write",
              "sort vs", "unique vs", "write vs");
  bool ok = true;
  for (const char *shape : {"heavy", "equal", "prefix", "tiny"}) {
    const std::string input = settings.workdir + "/shaped-" + shape + "-" +
                              std::to_string(settings.shapedEntries) + ".txt";
    std::string error;
    if (!fs::exists(input) &&
        !lexorn::bench::writeShapedWorkload(shape, settings.shapedEntries, input, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    // Seconds per step: this build's, then the baseline's.
    HostSteps steps[2];
    // Both hosts write a file named lexorn.ini, so each needs its own directory for the comparison
    // below.
    const std::string out[2] = {freshDir(settings.workdir + "/C"),
                                freshDir(settings.workdir + "/C-baseline")};
    if (withBaseline) {
      // Both through their timing hosts, taking turns, measured alike.
      const std::string hosts[2] = {settings.builds.front().command,
                                    settings.builds.front().baselineCommand};
      for (int run = 0; run < settings.runs && ok; ++run) {
        for (int k = 0; k < 2 && ok; ++k) {
          double textbook[kHostSteps] = {};
          ok = runTimingHost(hosts[k], input, out[k], 0, steps[k], textbook);
        }
      }
      if (ok && readAll(out[0] + "/lexorn.ini") != readAll(out[1] + "/lexorn.ini")) {
        std::fprintf(stderr, "lexorn_benchmark: the %s list is written differently\n", shape);
        ok = false;
      }
    } else {
      const Summary s = measure(settings.runs, [&] {
        return inChild([&](Steps &run) {
          LexornLibrary list;
          return runOperations(list, input, out[0], false, run);
        });
      });
      ok = ok && s.ok;
      // Each step gets a single value here, so the medians below serve both branches.
      for (std::size_t step = 0; step < 4 && step < s.steps.size(); ++step)
        steps[0][step].push_back(s.steps[step]);
    }
    // Leaving here keeps the medians from being taken over steps that a failed run never filled.
    if (!ok)
      return false;
    const double perEntry = 1e9 / static_cast<double>(settings.shapedEntries);
    std::printf("  %-8s %8.1f %8.1f %8.1f %8.1f", shape, median(steps[0][0]) * perEntry,
                median(steps[0][1]) * perEntry, median(steps[0][2]) * perEntry,
                median(steps[0][3]) * perEntry);
    // This build's time is divided by the baseline's, so below 1 means faster: 0.5 s against 1.0 s
    // prints 0.50x.
    if (withBaseline)
      std::printf(" %9.2fx %9.2fx %9.2fx", median(steps[0][1]) / median(steps[1][1]),
                  median(steps[0][2]) / median(steps[1][2]),
                  median(steps[0][3]) / median(steps[1][3]));
    std::printf("\n");
  }
  return ok;
}

} // namespace

bool operationsAlone(const Settings &settings) {
  std::printf("\nScenario C: each operation alone, synthetic words, median of %d runs\n",
              settings.runs);
  std::printf("  %12s %16s %16s %16s %16s %14s\n", "entries", "load ns/entry", "sort ns/entry",
              "sort ns/(n lg n)", "unique ns/entry", "write ns/entry");
  bool ok = true;
  for (std::uint64_t n : settings.sizes) {
    const std::string input = settings.workdir + "/synthetic-" + std::to_string(n) + ".txt";
    std::string error;
    if (!fs::exists(input) && !lexorn::bench::writeSyntheticWorkload(n, input, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    const std::string out = freshDir(settings.workdir + "/C");
    const Summary s = measure(settings.runs, [&] {
      return inChild([&](Steps &steps) {
        LexornLibrary list;
        return runOperations(list, input, out, false, steps);
      });
    });
    // A failed measurement is remembered but does not stop the remaining sizes, unlike an input
    // that cannot be written.
    ok = ok && s.ok;
    // Seconds to nanoseconds per entry: 0.1 s over 1,048,576 entries is about 95.4 ns, and
    // dividing by lg n = 20 gives about 4.77 in the third column.
    const double perEntry = 1e9 / static_cast<double>(n);
    std::printf("  %12llu %16.1f %16.1f %16.2f %16.1f %14.1f\n", static_cast<unsigned long long>(n),
                s.steps[0] * perEntry, s.steps[1] * perEntry,
                s.steps[1] * perEntry / std::log2(static_cast<double>(n)), s.steps[2] * perEntry,
                s.steps[3] * perEntry);
  }
  // The shapes are called first because `ok &&` in front would skip their table after an earlier
  // failure.
  return scenarioCShapes(settings) && ok;
}

} // namespace lexorn::bench
