// lexorn_benchmark: times the library, as a host drives it, against GNU sort
// with awk and against a textbook build of the same operations, on one word
// file, and prints seconds, peak memory and ratios.  Every measured run is a
// child process of its own, so that its peak memory is its own.  Each
// scenario lives in a file of its own (scenarios.h).

#include "harness.h"
#include "scenarios.h"
#include "workload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace lexorn::bench;

namespace {

// Fills settings from the arguments, leaving the defaults for options not given. False means the
// command line was not understood, and main then exits with 2 before any work starts.
bool parse(int argc, char **argv, Settings &settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option; at the end of the line it gives an empty string.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--runs")
      settings.runs = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--workdir")
      settings.workdir = value();
    else if (arg == "--scenarios")
      settings.scenarios = value();
    else if (arg == "--build" || arg == "--baseline") {
      const std::string build = value();
      // The first equals sign ends the name, so the command itself may contain more of them:
      // "new=env A=1 host lib" gives the name "new" and the command "env A=1 host lib".
      const std::size_t equals = build.find('=');
      // A baseline belongs to the build given last before it, so one that comes before any build
      // is refused.
      if (equals == std::string::npos || (arg == "--baseline" && settings.builds.empty()))
        return false;
      if (arg == "--build") {
        settings.builds.push_back({build.substr(0, equals), build.substr(equals + 1), "", ""});
      } else {
        // A second baseline for the same build replaces the first.
        settings.builds.back().baselineName = build.substr(0, equals);
        settings.builds.back().baselineCommand = build.substr(equals + 1);
      }
    } else if (arg == "--sort-build") {
      const std::string build = value();
      const std::size_t equals = build.find('=');
      if (equals == std::string::npos)
        return false;
      // Order matters here: the first pair given is this build, and those after it are what it is
      // measured against.
      settings.sortBuilds.emplace_back(build.substr(0, equals), build.substr(equals + 1));
    } else if (arg == "--sort-sizes" || arg == "--sort-shapes") {
      std::stringstream list(value());
      // Given sizes replace the defaults, while shapes are added to a list that starts empty, so
      // repeating --sort-shapes accumulates.
      if (arg == "--sort-sizes")
        settings.sortSizes.clear();
      for (std::string item; std::getline(list, item, ',');) {
        if (arg == "--sort-sizes")
          settings.sortSizes.push_back(std::stoull(item));
        else
          settings.sortShapes.push_back(item);
      }
    } else if (arg == "--scale") {
      // At least 2, since one copy would compare the real words with themselves; text that is not
      // a number counts as 0 and also becomes 2.
      settings.scale = std::max(2, std::atoi(value().c_str()));
    } else if (arg == "--shaped") {
      settings.shapedEntries = std::stoull(value());
    } else if (arg == "--sizes") {
      // The defaults go first, so "--sizes 1000,2000" leaves exactly those two sizes.
      settings.sizes.clear();
      std::stringstream list(value());
      for (std::string item; std::getline(list, item, ',');)
        settings.sizes.push_back(std::stoull(item));
    } else {
      std::fprintf(stderr,
                   "usage: lexorn_benchmark [--runs N] [--workdir DIR] [--scenarios ABCDHRSTW] "
                   "[--sizes N,N,...] [--shaped N] [--scale N] "
                   "[--build NAME=COMMAND [--baseline NAME=COMMAND]]... "
                   "[--sort-build NAME=COMMAND]... [--sort-sizes N,N,...] "
                   "[--sort-shapes S,S,...]\n");
      return false;
    }
  }
  return true;
}

} // namespace

// Scenarios run in the fixed order of the code, whatever the order of letters in the setting. The
// exit status is 0 when all passed, 1 when the workload or a scenario failed, and 2 for bad
// arguments.
int main(int argc, char **argv) {
  Settings settings;
  if (!parse(argc, argv, settings))
    return 2;
  fs::create_directories(settings.workdir);
  const std::string real = settings.workdir + "/real-words.txt";
  bool ok = true;
  // Building the word file is skipped when just C is asked for, which does not take it as input.
  if (settings.scenarios.find_first_of("ABDHRSTW") != std::string::npos) {
    std::string error;
    // An existing word file is used again, so runs in one work folder measure the same input;
    // changed lists take effect only once the file is removed or another folder is chosen.
    if (!fs::exists(real) &&
        !lexorn::bench::writeRealWorkload(settings.lists, settings.extraDraws, real, error)) {
      std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
      return 1;
    }
    // In this and the following calls the scenario stands left of && ok, so it still runs after an
    // earlier failure, and that failure is kept.
    if (settings.scenarios.find('A') != std::string::npos)
      ok = wholeJob(settings, real, false) && ok;
    if (settings.scenarios.find('B') != std::string::npos)
      ok = wholeJob(settings, real, true) && ok;
    if (settings.scenarios.find('D') != std::string::npos)
      ok = callPrice(settings, real) && ok;
    if (settings.scenarios.find('R') != std::string::npos)
      ok = iniReadBack(settings, real) && ok;
    if (settings.scenarios.find('S') != std::string::npos)
      ok = growthPerEntry(settings, real) && ok;
    // Without a --build there is nothing to set side by side, so W is passed over without counting
    // as a failure.
    if (settings.scenarios.find('W') != std::string::npos && !settings.builds.empty())
      ok = buildsSideBySide(settings, real) && ok;
    if (settings.scenarios.find('T') != std::string::npos)
      ok = sortShapes(settings, real) && ok;
  }
  if (settings.scenarios.find('C') != std::string::npos)
    ok = operationsAlone(settings) && ok;
  if (!ok)
    std::fprintf(stderr, "lexorn_benchmark: a run failed or the outputs differ\n");
  return ok ? 0 : 1;
}
