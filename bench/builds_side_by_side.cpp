#include "harness.h"
#include "scenarios.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

namespace {

// The timing host's files of one build: the library's and the textbook's,
// all entries and one letter each.
bool sameHostFiles(const std::string &dir, std::string &difference) {
  for (const char *suffix : {"", "-a", "-e", "-n", "-z"}) {
    const std::string name = std::string(suffix) + ".ini";
    if (readAll(dir + "/lexorn" + name) != readAll(dir + "/textbook" + name)) {
      difference = "lexorn" + name + " and textbook" + name + " differ in " + dir;
      return false;
    }
  }
  return true;
}

// Each build against its baseline with both libraries loaded in one timing
// host, their runs alternating (--steps-pair), once in each order: what
// varies from one process to the next falls on both, and whatever favours
// the first library loaded shows as the difference between the orders.
// Prints the ratio of each step's medians in each order and their
// geometric mean, for outputs in `folder`.
bool pairsAgainstBaselinesIn(const Settings &settings, const std::string &input,
                             const char *destination, const std::string &folder) {
  static const char *const kSteps[] = {"load", "sort", "unique", "write", "a..z", "w. CPU"};
  std::printf("\n  in one process, %d runs a pair, this build's medians against the "
              "baseline's, written to %s\n",
              settings.runs, destination);
  std::printf("  %-22s %-9s", "build", "order");
  for (const char *step : kSteps)
    std::printf(" %7s", step);
  std::printf("\n");
  const std::string out = freshDir(folder);
  for (const Settings::Build &build : settings.builds) {
    if (build.baselineCommand.empty())
      continue;
    const std::string library = build.command.substr(build.command.rfind(' ') + 1);
    const std::string baseline = build.baselineCommand.substr(build.baselineCommand.rfind(' ') + 1);
    // The host of the build, with the libraries in either order.
    const std::string hostFirst = build.command;
    const std::string hostSwapped =
        build.command.substr(0, build.command.rfind(' ') + 1) + baseline;
    const std::vector<double> first =
        runSortHost(hostFirst, "--steps-pair", baseline + " " + input + " " + out, settings.runs);
    const std::vector<double> swapped =
        runSortHost(hostSwapped, "--steps-pair", library + " " + input + " " + out, settings.runs);
    constexpr std::size_t kFigures = sizeof kSteps / sizeof kSteps[0];
    if (first.size() != 2 * kFigures || swapped.size() != 2 * kFigures) {
      std::fprintf(stderr, "lexorn_benchmark: the paired runs of %s failed\n", build.name.c_str());
      return false;
    }
    double ratios[2][kFigures];
    for (std::size_t k = 0; k < kFigures; ++k) {
      ratios[0][k] = first[k] / first[kFigures + k];
      ratios[1][k] = swapped[kFigures + k] / swapped[k];
    }
    const char *orders[2] = {"first", "second"};
    for (int order = 0; order < 2; ++order) {
      std::printf("  %-22s %-9s", order == 0 ? build.name.c_str() : "", orders[order]);
      for (std::size_t k = 0; k < kFigures; ++k)
        std::printf(" %6.3fx", ratios[order][k]);
      std::printf("\n");
    }
    std::printf("  %-22s %-9s", "", "both");
    for (std::size_t k = 0; k < kFigures; ++k)
      std::printf(" %6.3fx", std::sqrt(ratios[0][k] * ratios[1][k]));
    std::printf("\n");
  }
  return true;
}

// The pairs with outputs in the work folder, and again, where the machine
// has one, in a tmpfs, whose syncs cost nothing: the write without the disk.
bool pairsAgainstBaselines(const Settings &settings, const std::string &input) {
  struct Destination {
    const char *name;
    std::string folder;
  };
  std::vector<Destination> destinations{{"the work folder", settings.workdir + "/W/pairs"}};
  std::error_code error;
  if (fs::is_directory("/dev/shm", error))
    destinations.push_back({"tmpfs (/dev/shm)", "/dev/shm/lexorn-benchmark-pairs"});
  for (const Destination &destination : destinations)
    if (!pairsAgainstBaselinesIn(settings, input, destination.name, destination.folder))
      return false;
  return true;
}

} // namespace

// Scenario W: scenarios A and B through the timing host of each build
// (64-bit and 32-bit, Linux and Windows under Wine) and of each build's
// baseline, with each 32-bit build's time against the 64-bit build before
// it and each build's against its baseline.  The builds take turns, one run
// each per round, so that a slow spell of the machine falls on all of them;
// the textbook build runs once in each, in the first round, as its
// reference.  Every build, and the textbook build in each, must write the
// same bytes.
bool buildsSideBySide(const Settings &settings, const std::string &input) {
  struct Row {
    std::string name;
    std::string command;
    std::string out;
    int builtOn = -1; // for a baseline, the row of its build
    HostSteps lexorn;
    double textbook[kHostSteps] = {};
  };
  std::vector<Row> rows;
  for (const Settings::Build &build : settings.builds)
    rows.push_back(Row{build.name, build.command, "", -1, {}, {}});
  for (std::size_t i = 0; i < settings.builds.size(); ++i)
    if (!settings.builds[i].baselineCommand.empty())
      rows.push_back(Row{settings.builds[i].baselineName,
                         settings.builds[i].baselineCommand,
                         "",
                         static_cast<int>(i),
                         {},
                         {}});
  bool ok = true;
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].out = freshDir(settings.workdir + "/W/" + std::to_string(i));
  for (int round = 0; round < settings.runs && ok; ++round) {
    for (std::size_t i = 0; i < rows.size() && ok; ++i)
      ok = runTimingHost(rows[i].command, input, rows[i].out, round == 0 ? 1 : 0, rows[i].lexorn,
                         rows[i].textbook);
  }
  for (const Row &row : rows) {
    std::string difference;
    if (ok && (!sameFiles(rows.front().out, row.out, difference) ||
               !sameHostFiles(row.out, difference))) {
      std::fprintf(stderr, "lexorn_benchmark: %s\n", difference.c_str());
      ok = false;
    }
  }

  std::printf("\nScenario W: scenarios A and B in each build, median of %d rounds in which the "
              "builds take turns, seconds\n",
              settings.runs);
  std::printf("  %-20s %7s %7s %7s %7s %7s %7s %7s %7s %9s %9s\n", "build", "load", "sort",
              "unique", "write", "w. CPU", "A", "a..z", "B", "textbook", "32 vs 64");
  // Per row: the host's figures, then A and B.
  std::vector<std::array<double, kHostSteps + 2>> m(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int step = 0; step < kHostSteps; ++step)
      m[i][step] = median(rows[i].lexorn[step]);
    m[i][kHostSteps] = m[i][0] + m[i][1] + m[i][2] + m[i][3];
    m[i][kHostSteps + 1] = m[i][kHostSteps] + m[i][4];
    const double *t = rows[i].textbook;
    std::printf("  %-20s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %9.3f",
                rows[i].name.c_str(), m[i][0], m[i][1], m[i][2], m[i][3], m[i][5], m[i][kHostSteps],
                m[i][4], m[i][kHostSteps + 1], t[0] + t[1] + t[2] + t[3]);
    // A 32-bit build follows the 64-bit build it is compared with.
    if (rows[i].builtOn < 0 && i % 2 == 1)
      std::printf("  sort %.2fx", m[i][1] / m[i - 1][1]);
    std::printf("\n");
  }
  bool anyBaseline = false;
  for (const Row &row : rows)
    anyBaseline = anyBaseline || row.builtOn >= 0;
  if (anyBaseline) {
    std::printf("\n  against the baseline    %8s %8s %8s %8s %8s %8s\n", "sort", "unique", "write",
                "w. CPU", "A", "B");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].builtOn < 0)
        continue;
      const auto &now = m[static_cast<std::size_t>(rows[i].builtOn)];
      const auto &then = m[i];
      std::printf("  %-22s %7.2fx %7.2fx %7.2fx %7.2fx %7.2fx %7.2fx\n",
                  rows[static_cast<std::size_t>(rows[i].builtOn)].name.c_str(), now[1] / then[1],
                  now[2] / then[2], now[3] / then[3], now[5] / then[5],
                  now[kHostSteps] / then[kHostSteps], now[kHostSteps + 1] / then[kHostSteps + 1]);
    }
  }
  if (ok && anyBaseline)
    ok = pairsAgainstBaselines(settings, input);
  std::printf("  output: %s\n", ok ? "byte-identical across every build" : "DIFFERS");
  return ok;
}

} // namespace lexorn::bench
