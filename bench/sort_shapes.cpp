#include "harness.h"
#include "scenarios.h"
#include "workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

namespace {

// The list of `count` entries of `shape` at `path`, written there first where
// it is missing; false, with the reason printed, where it cannot be.
bool haveShape(const std::string &path, const std::string &shape, std::uint64_t count,
               const std::string &realWords) {
  std::string error;
  if (fs::exists(path) || writeSortShape(shape, count, realWords, path, error))
    return true;
  std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
  return false;
}

// A list whose repeats unique() dropped, leaving the segments of one entry
// empty, sorted again after as many more repeats were appended: the appended
// entries must find their segment past the empty ones in one walk.
bool resortAfterEmptiedSegments(const Settings &settings,
                                const std::vector<std::pair<std::string, std::string>> &builds) {
  const std::string dir = settings.workdir + "/T";
  bool ok = true;
  std::printf("\n  half of the list one repeated entry, thinned, then as many repeats appended "
              "and sorted again, ms\n");
  std::printf("  %-14s %10s %14s\n", "build", "entries", "sort again");
  for (const std::uint64_t n : {std::uint64_t{131072}, std::uint64_t{1} << 20}) {
    const std::string first = dir + "/lasthalf-" + std::to_string(n) + ".txt";
    const std::string more = dir + "/lastcopies-" + std::to_string(n / 2) + ".txt";
    if (!haveShape(first, "lasthalf", n, "") || !haveShape(more, "lastcopies", n / 2, ""))
      return false;
    for (const auto &build : builds) {
      const std::vector<double> got =
          runSortHost(build.second, "--resort", first + " " + more, settings.runs);
      ok = ok && got.size() == 3;
      if (got.size() == 3)
        std::printf("  %-14s %10llu %14.3f\n", build.first.c_str(),
                    static_cast<unsigned long long>(n), got[1] * 1e3);
    }
  }
  return ok;
}

// A sorted list of words appended with a long stretch of entries that share
// their first bytes, sorted, then one entry more that sorts among them: the
// stretch must not make every later merge into it walk all of it.
bool resortAfterLongStretch(const Settings &settings, const std::string &realWords,
                            const std::vector<std::pair<std::string, std::string>> &builds) {
  const std::string dir = settings.workdir + "/T";
  const std::string first = dir + "/words-1500000.txt";
  const std::string more = dir + "/lexostretch-500000.txt";
  if (!haveShape(first, "words", 1500000, realWords) || !haveShape(more, "lexostretch", 500000, ""))
    return false;
  std::printf("\n  1,500,000 words sorted, 500,000 entries that share their first bytes "
              "appended and sorted, then one among them, ms\n");
  std::printf("  %-14s %12s %14s %10s %10s\n", "build", "first sort", "+500,000 sort", "+1 sort",
              "+1 vs");
  bool ok = true;
  for (const auto &build : builds) {
    const std::vector<double> got =
        runSortHost(build.second, "--resort", first + " " + more, settings.runs);
    ok = ok && got.size() == 3;
    if (got.size() == 3)
      std::printf("  %-14s %12.1f %14.1f %10.3f %9.4fx\n", build.first.c_str(), got[0] * 1e3,
                  got[1] * 1e3, got[2] * 1e3, got[2] / got[0]);
  }
  return ok;
}

// Scenario T: sort() alone on every shape and size, in this build and in
// each build it is measured against, as ns per entry (per call below 1,000
// entries), with this build's time against each other's; then a sorted,
// thinned list sorted again after 100,000 appended entries and after one.
bool scenarioTOf(const Settings &settings, const std::string &realWords,
                 const std::vector<std::pair<std::string, std::string>> &builds) {
  const std::string dir = settings.workdir + "/T";
  fs::create_directories(dir);
  std::printf("\nScenario T, %s: sort() alone, median of each build's runs; ns per entry, "
              "or us per call below 1,000 entries\n",
              builds.front().first.c_str());
  std::printf("  %-12s %8s", "shape", "entries");
  for (const auto &build : builds)
    std::printf(" %14s", build.first.c_str());
  for (std::size_t b = 1; b < builds.size(); ++b)
    std::printf(" %8s", ("vs " + builds[b].first).substr(0, 8).c_str());
  std::printf("\n");
  const std::vector<std::string> shapes =
      settings.sortShapes.empty() ? lexorn::bench::sortShapes() : settings.sortShapes;
  bool ok = true;
  for (const std::string &shape : shapes) {
    for (std::uint64_t n : settings.sortSizes) {
      const std::string input = dir + "/" + shape + "-" + std::to_string(n) + ".txt";
      if (!haveShape(input, shape, n, realWords))
        return false;
      // The builds take turns, one process each per round, so that a slow
      // spell or an unlucky placement in memory falls on all of them; each
      // process gives the median of its runs, small lists many, so that a
      // call's cost stands out of the clock's noise.
      const int inner = n < 1000 ? 4001 : n <= 300000 ? 5 : 1;
      std::vector<std::vector<double>> perBuild(builds.size());
      // Lists of up to 300,000 entries, whose times vary most from one
      // process to the next, are timed in pairs: this build's library and
      // the other's side by side in one process of this build's timing
      // host, their runs alternating, each giving the trimmed mean of its
      // runs.  Each pair gives the ratio of its column.  Larger lists take
      // a process each.
      std::vector<double> pairRatio(builds.size(), NAN);
      if (n <= 300000 && builds.size() > 1) {
        const std::string &first = builds.front().second;
        const std::string host = first.substr(0, first.rfind(' '));
        const std::string library = first.substr(first.rfind(' ') + 1);
        for (std::size_t b = 1; b < builds.size(); ++b) {
          const std::string other = builds[b].second.substr(builds[b].second.rfind(' ') + 1);
          std::vector<double> mine, theirs;
          for (int round = 0; round < settings.runs; ++round) {
            const std::vector<double> got =
                runSortHost(host + " " + library, "--sort-pair", other + " " + input, inner);
            ok = ok && got.size() == 2;
            if (got.size() == 2) {
              mine.push_back(got[0]);
              theirs.push_back(got[1]);
            }
          }
          perBuild[0].insert(perBuild[0].end(), mine.begin(), mine.end());
          perBuild[b] = theirs;
          pairRatio[b] = median(mine) / median(theirs);
        }
      }
      // A list of more than a GiB may not fit a 32-bit process at all.
      const bool mayNotFit = fs::file_size(input) > (std::uint64_t{1} << 30);
      bool fits = true;
      for (int round = 0; round < settings.runs && fits && n > 300000; ++round) {
        // Each round starts with another build, so that none always comes
        // first.
        for (std::size_t turn = 0; turn < builds.size() && fits; ++turn) {
          const std::size_t b = (turn + static_cast<std::size_t>(round)) % builds.size();
          const std::vector<double> got = runSortHost(builds[b].second, "--sort", input, inner);
          fits = got.size() == 1 || !mayNotFit;
          ok = ok && (got.size() == 1 || !fits);
          if (got.size() == 1)
            perBuild[b].push_back(got[0]);
        }
      }
      if (!fits) {
        std::printf("  %-12s %8llu  does not fit this build's address space\n", shape.c_str(),
                    static_cast<unsigned long long>(n));
        continue;
      }
      std::vector<double> seconds;
      for (const auto &values : perBuild)
        seconds.push_back(median(values));
      const double scale = n < 1000 ? 1e6 : 1e9 / static_cast<double>(n);
      std::printf("  %-12s %8llu", shape.c_str(), static_cast<unsigned long long>(n));
      for (double v : seconds)
        std::printf(" %14.3f", v * scale);
      for (std::size_t b = 1; b < seconds.size(); ++b)
        std::printf(" %7.2fx", std::isnan(pairRatio[b]) ? seconds[0] / seconds[b] : pairRatio[b]);
      std::printf("\n");
      std::fflush(stdout);
      if (n > 1000000 && builds.front().first.find("i686") == 0)
        fs::remove(input);
    }
  }
  // The list sorted again: 100,000 more entries drawn from the real words.
  const std::string more = dir + "/more-100000.txt";
  if (!haveShape(more, "words", 100000, realWords))
    return false;
  std::printf("\n  sorted, thinned by unique, then appended to and sorted again, seconds\n");
  std::printf("  %-14s %10s %14s %14s %12s %12s\n", "build", "first sort", "+100,000 sort",
              "+1 sort", "+100,000 vs", "+1 vs");
  for (const auto &build : builds) {
    const std::vector<double> got =
        runSortHost(build.second, "--resort", realWords + " " + more, settings.runs);
    ok = ok && got.size() == 3;
    if (got.size() == 3)
      std::printf("  %-14s %10.3f %14.3f %14.4f %11.3fx %11.4fx\n", build.first.c_str(), got[0],
                  got[1], got[2], got[1] / got[0], got[2] / got[0]);
  }
  return resortAfterEmptiedSegments(settings, builds) &&
         resortAfterLongStretch(settings, realWords, builds) && ok;
}

} // namespace

// Scenario T for each target: the builds named "ARCH" and "ARCH REVISION",
// each target in a table of its own.
bool sortShapes(const Settings &settings, const std::string &realWords) {
  if (settings.sortBuilds.empty()) {
    std::fprintf(stderr, "lexorn_benchmark: scenario T needs a --sort-build\n");
    return false;
  }
  bool ok = true;
  std::vector<std::pair<std::string, std::string>> group;
  for (std::size_t i = 0; i <= settings.sortBuilds.size(); ++i) {
    const bool starts = i == settings.sortBuilds.size() ||
                        settings.sortBuilds[i].first.find(' ') == std::string::npos;
    if (starts && !group.empty()) {
      ok = scenarioTOf(settings, realWords, group) && ok;
      group.clear();
    }
    if (i < settings.sortBuilds.size())
      group.push_back(settings.sortBuilds[i]);
  }
  return ok;
}

} // namespace lexorn::bench
