#pragma once

// What the benchmark's scenarios share: the settings, runs in a child
// process of their own and the medians of their steps, the library driven
// as a host drives it, and the timing hosts of other builds.

#include "lexorn.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lexorn::bench {

struct Settings {
  int runs = 3;
  std::string workdir = "build/benchmark-data";
  std::string scenarios = "ABCDS";
  std::vector<std::uint64_t> sizes = {1000000, 4000000, 16000000, 20000000};
  std::vector<std::string> lists = {"/usr/share/dict/american-english-insane",
                                    "/usr/share/dict/french", "/usr/share/dict/ngerman",
                                    "/usr/share/dict/polish"};
  std::uint64_t extraDraws = 4000000;
  // Entries of each list of a given shape in scenario C, and how many times
  // scenario S repeats the real words.
  std::uint64_t shapedEntries = 4000000;
  int scale = 5;
  // Builds for scenario W, each "NAME=COMMAND": COMMAND runs the timing host
  // of one build with its library, for example "wine host.exe Lexorn.dll".
  // A build may have a baseline, an older build of the same target to
  // measure it against, which also times scenario C's shaped lists.
  struct Build {
    std::string name;
    std::string command;
    std::string baselineName;
    std::string baselineCommand;
  };
  std::vector<Build> builds;
  // Scenario T: each "NAME=HOST LIBRARY", this build first, then the ones
  // it is measured against; the sizes and shapes it sorts.
  std::vector<std::pair<std::string, std::string>> sortBuilds;
  std::vector<std::uint64_t> sortSizes = {10, 99, 16385, 50000, 100000, 300000, 1000000, 4000000};
  std::vector<std::string> sortShapes;
};

// What one child reports: seconds per step, and its peak resident memory.
struct Measurement {
  std::vector<double> seconds;
  double peakMiB = 0;
  bool ok = false;
};

using Steps = std::vector<double>;
using Work = std::function<bool(Steps &)>;

double now();

// Runs `work` in a child process.  The child sends its step times through a
// pipe; its peak memory comes from wait4(), or, for work that runs programs
// of its own, from the largest of those.
Measurement inChild(const Work &work, bool peakOfGrandchildren = false);

// Times `step` and records it; false when it did not give `expected`.
template <typename Step> bool timed(Steps &steps, Step step) {
  const double start = now();
  const bool ok = step();
  steps.push_back(now() - start);
  return ok;
}

std::string letterFile(const std::string &dir, char letter);

// The library's or the textbook's run of a scenario: load, sort, unique,
// write all entries, then (scenario B) one file per letter a to z.
template <typename List>
bool runOperations(List &list, const std::string &input, const std::string &out, bool perLetter,
                   Steps &steps) {
  bool ok = timed(steps, [&] { return list.appendFromFile(input.c_str()) == 1; });
  ok = timed(steps, [&] { return list.sort() == 1; }) && ok;
  ok = timed(steps, [&] { return list.unique() == 1; }) && ok;
  ok = timed(steps, [&] { return list.makeLexorn((out + "/all.ini").c_str(), "") > 0; }) && ok;
  if (perLetter) {
    ok = timed(steps,
               [&] {
                 bool written = true;
                 for (char c = 'a'; c <= 'z'; ++c) {
                   const char prefix[2] = {c, 0};
                   written = list.makeLexorn(letterFile(out, c).c_str(), prefix) >= 0 && written;
                 }
                 return written;
               }) &&
         ok;
  }
  return ok;
}

// The exported functions, called as a host calls them.
struct LexornLibrary {
  std::int32_t appendFromFile(const char *path) { return ::appendFromFile(path); }
  std::int32_t sort() { return ::sort(); }
  std::int32_t unique() { return ::unique(); }
  std::int32_t makeLexorn(const char *path, const char *prefix) {
    return ::makeLexorn(path, prefix);
  }
};

std::string shellQuoted(const std::string &s);

double median(std::vector<double> values);

struct Summary {
  std::vector<double> steps; // median seconds per step
  double total = 0;          // median of the runs' totals
  double peakMiB = 0;        // largest peak of the runs
  bool ok = true;
};

// The runs of one piece of work, gathered one at a time, so that the runs
// of several can take turns.
class Runs {
public:
  void add(const Measurement &m) {
    ok_ = ok_ && m.ok;
    perStep_.resize(std::max(perStep_.size(), m.seconds.size()));
    double total = 0;
    for (std::size_t i = 0; i < m.seconds.size(); ++i) {
      perStep_[i].push_back(m.seconds[i]);
      total += m.seconds[i];
    }
    totals_.push_back(total);
    peakMiB_ = std::max(peakMiB_, m.peakMiB);
  }

  Summary summary() const {
    Summary s;
    for (const auto &values : perStep_)
      s.steps.push_back(median(values));
    s.total = median(totals_);
    s.peakMiB = peakMiB_;
    s.ok = ok_;
    return s;
  }

private:
  std::vector<std::vector<double>> perStep_;
  std::vector<double> totals_;
  double peakMiB_ = 0;
  bool ok_ = true;
};

Summary measure(int runs, const std::function<Measurement()> &once);

std::string readAll(const std::string &path);

bool sameFiles(const std::string &a, const std::string &b, std::string &difference);

std::string freshDir(const std::string &path);

void printRow(const char *name, double lexorn, double gnu, double textbook);

// The figures the timing host gives: the seconds of scenario A's four steps
// and of a.ini to z.ini, then the processor seconds of the write.
constexpr int kHostSteps = 6;

using HostSteps = std::vector<double>[kHostSteps];

// Runs one build's timing host once: one run of the library, then
// `textbookRuns` of the textbook build, writing into `out`.  Adds the
// library's seconds of each step to `lexorn`, and fills `textbook` with the
// textbook build's.
bool runTimingHost(const std::string &host, const std::string &input, const std::string &out,
                   int textbookRuns, HostSteps &lexorn, double textbook[kHostSteps]);

// One timing host in one of its modes (--sort, --resort, --sort-pair,
// --steps-pair, ...): the numbers after the name on the first line it
// prints, or none when it fails.  A build is "HOST LIBRARY": the mode goes
// between them, and `files` and `runs` after.
std::vector<double> runSortHost(const std::string &build, const std::string &mode,
                                const std::string &files, int runs);

} // namespace lexorn::bench
