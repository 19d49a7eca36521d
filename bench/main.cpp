// lexorn_benchmark: times the library, as a host drives it, against GNU sort
// with awk and against a textbook build of the same operations, on one word
// file, and prints seconds, peak memory and ratios.  Every measured run is a
// child process of its own, so that its peak memory is its own.

#include "lexorn.h"
#include "textbook.h"
#include "workload.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using lexorn::bench::TextbookWordList;

namespace {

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

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `work` in a child process.  The child sends its step times through a
// pipe; its peak memory comes from wait4(), or, for work that runs programs
// of its own, from the largest of those.
Measurement inChild(const Work &work, bool peakOfGrandchildren = false) {
  int channel[2];
  if (pipe(channel) != 0)
    return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    Steps steps;
    const bool ok = work(steps);
    if (peakOfGrandchildren) {
      rusage usage{};
      getrusage(RUSAGE_CHILDREN, &usage);
      steps.push_back(static_cast<double>(usage.ru_maxrss));
    }
    const std::size_t count = steps.size();
    (void)!write(channel[1], &count, sizeof count);
    (void)!write(channel[1], steps.data(), count * sizeof(double));
    _exit(ok ? 0 : 1);
  }
  close(channel[1]);
  Measurement m;
  std::size_t count = 0;
  if (read(channel[0], &count, sizeof count) == sizeof count && count < 1000) {
    m.seconds.resize(count);
    std::size_t want = count * sizeof(double);
    char *at = reinterpret_cast<char *>(m.seconds.data());
    while (want != 0) {
      const ssize_t got = read(channel[0], at, want);
      if (got <= 0)
        break;
      at += got;
      want -= static_cast<std::size_t>(got);
    }
  }
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (peakOfGrandchildren && !m.seconds.empty()) {
    m.peakMiB = m.seconds.back() / 1024.0;
    m.seconds.pop_back();
  }
  return m;
}

// Times `step` and records it; false when it did not give `expected`.
template <typename Step> bool timed(Steps &steps, Step step) {
  const double start = now();
  const bool ok = step();
  steps.push_back(now() - start);
  return ok;
}

std::string letterFile(const std::string &dir, char letter) {
  return dir + "/" + std::string(1, letter) + ".ini";
}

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

std::string shellQuoted(const std::string &s) {
  std::string r = "'";
  for (char c : s)
    r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// GNU sort and one awk pass writing the same INI text: all.ini and, for
// scenario B, one file per letter.
bool runGnuSort(const std::string &input, const std::string &out, bool perLetter, Steps &steps) {
  const std::string awk =
      "BEGIN { all = dir \"/all.ini\"; printf \"[word]\\r\\n\" > all }\n"
      "$0 != \"\" {\n"
      "  printf \"%d=\\\"%s\\\"\\r\\n\", n++, $0 > all\n" +
      std::string(perLetter ? "  c = substr($0, 1, 1)\n"
                              "  if (c >= \"a\" && c <= \"z\") {\n"
                              "    f = dir \"/\" c \".ini\"\n"
                              "    if (!(c in k)) { k[c] = 0; printf \"[word]\\r\\n\" > f }\n"
                              "    printf \"%d=\\\"%s\\\"\\r\\n\", k[c]++, $0 > f\n"
                              "  }\n"
                            : "") +
      "}\n";
  const std::string command = "LC_ALL=C sort --parallel=1 -u " + shellQuoted(input) +
                              " | LC_ALL=C awk -v dir=" + shellQuoted(out) + " " + shellQuoted(awk);
  return timed(steps, [&] { return std::system(command.c_str()) == 0; });
}

double median(std::vector<double> values) {
  if (values.empty())
    return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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

Summary measure(int runs, const std::function<Measurement()> &once) {
  Runs all;
  for (int run = 0; run < runs; ++run)
    all.add(once());
  return all.summary();
}

std::string readAll(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool sameFiles(const std::string &a, const std::string &b, std::string &difference) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(a))
    names.push_back(entry.path().filename().string());
  std::size_t countB = 0;
  for (const auto &entry : fs::directory_iterator(b)) {
    (void)entry;
    ++countB;
  }
  if (names.size() != countB) {
    difference = a + " and " + b + " hold different numbers of files";
    return false;
  }
  for (const std::string &name : names) {
    if (!fs::exists(b + "/" + name) || readAll(a + "/" + name) != readAll(b + "/" + name)) {
      difference = name + " differs between " + a + " and " + b;
      return false;
    }
  }
  return true;
}

std::string freshDir(const std::string &path) {
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

void printRow(const char *name, double lexorn, double gnu, double textbook) {
  auto cell = [](double v) {
    char b[32];
    if (std::isnan(v))
      std::snprintf(b, sizeof b, "%10s", "-");
    else
      std::snprintf(b, sizeof b, "%10.3f", v);
    return std::string(b);
  };
  std::printf("  %-22s %s %s %s\n", name, cell(lexorn).c_str(), cell(gnu).c_str(),
              cell(textbook).c_str());
}

bool scenarioAB(const Settings &settings, const std::string &input, bool perLetter) {
  const std::string dir = settings.workdir + (perLetter ? "/B" : "/A");
  const double inputMiB = static_cast<double>(fs::file_size(input)) / (1024.0 * 1024.0);
  auto lexornRun = [&] {
    const std::string out = freshDir(dir + "/lexorn");
    return inChild([&](Steps &s) {
      LexornLibrary list;
      return runOperations(list, input, out, perLetter, s);
    });
  };
  auto gnuRun = [&] {
    const std::string out = freshDir(dir + "/gnu");
    return inChild([&](Steps &s) { return runGnuSort(input, out, perLetter, s); }, true);
  };
  auto textbookRun = [&] {
    const std::string out = freshDir(dir + "/textbook");
    return inChild([&](Steps &s) {
      TextbookWordList list;
      return runOperations(list, input, out, perLetter, s);
    });
  };
  const Summary lexorn = measure(settings.runs, lexornRun);
  const Summary gnu = measure(settings.runs, gnuRun);
  const Summary textbook = measure(settings.runs, textbookRun);

  std::printf("\nScenario %s: %s, %.1f MiB input, median of %d runs\n", perLetter ? "B" : "A",
              perLetter ? "load, sort, unique, write all, then a.ini to z.ini"
                        : "load, sort, unique, write all",
              inputMiB, settings.runs);
  std::printf("  %-22s %10s %10s %10s\n", "seconds", "lexorn", "GNU+awk", "textbook");
  const char *names[] = {"appendFromFile", "sort", "unique", "makeLexorn all", "makeLexorn a..z"};
  for (std::size_t i = 0; i < lexorn.steps.size(); ++i)
    printRow(names[i], lexorn.steps[i], NAN, i < textbook.steps.size() ? textbook.steps[i] : NAN);
  printRow("total", lexorn.total, gnu.total, textbook.total);
  std::printf("  %-22s %10.0f %10.0f %10.0f\n", "peak memory, MiB", lexorn.peakMiB, gnu.peakMiB,
              textbook.peakMiB);
  std::printf("  %-22s %10.2f %10.2f %10.2f\n", "peak / input size", lexorn.peakMiB / inputMiB,
              gnu.peakMiB / inputMiB, textbook.peakMiB / inputMiB);
  std::printf(
      "  speed-up of lexorn: %.2fx against GNU sort + awk, %.2fx against the textbook build\n",
      gnu.total / lexorn.total, textbook.total / lexorn.total);

  std::string difference;
  const bool same = sameFiles(dir + "/lexorn", dir + "/gnu", difference) &&
                    sameFiles(dir + "/lexorn", dir + "/textbook", difference);
  std::printf("  output: %s\n", same ? "byte-identical across all three" : difference.c_str());
  return lexorn.ok && gnu.ok && textbook.ok && same;
}

// The steps the timing host times: scenario A's four, then a.ini to z.ini.
constexpr int kHostSteps = 5;

using HostSteps = std::vector<double>[kHostSteps];

// Runs one build's timing host once: one run of the library, then
// `textbookRuns` of the textbook build, writing into `out`.  Adds the
// library's seconds of each step to `lexorn`, and fills `textbook` with the
// textbook build's.
bool runTimingHost(const std::string &host, const std::string &input, const std::string &out,
                   int textbookRuns, HostSteps &lexorn, double textbook[kHostSteps]) {
  const std::string command = host + " " + shellQuoted(input) + " " + shellQuoted(out) + " 1 " +
                              std::to_string(textbookRuns);
  std::FILE *pipe = popen(command.c_str(), "r");
  char line[256];
  int lines = 0;
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    char kind[16] = {};
    double t[kHostSteps] = {};
    if (std::sscanf(line, "%15s %lf %lf %lf %lf %lf", kind, &t[0], &t[1], &t[2], &t[3], &t[4]) !=
        1 + kHostSteps)
      continue;
    if (std::string(kind) == "lexorn") {
      for (int step = 0; step < kHostSteps; ++step)
        lexorn[step].push_back(t[step]);
    } else {
      std::copy(t, t + kHostSteps, textbook);
    }
    ++lines;
  }
  const bool ran = pipe != nullptr && pclose(pipe) == 0 && lines == 1 + (textbookRuns > 0);
  if (!ran)
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", command.c_str());
  return ran;
}

// The lists of few leading bytes, through this build and, where the first
// build has a baseline, through the baseline's timing host as well.
bool scenarioCShapes(const Settings &settings) {
  const bool withBaseline =
      !settings.builds.empty() && !settings.builds.front().baselineCommand.empty();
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
      for (std::size_t step = 0; step < 4 && step < s.steps.size(); ++step)
        steps[0][step].push_back(s.steps[step]);
    }
    if (!ok)
      return false;
    const double perEntry = 1e9 / static_cast<double>(settings.shapedEntries);
    std::printf("  %-8s %8.1f %8.1f %8.1f %8.1f", shape, median(steps[0][0]) * perEntry,
                median(steps[0][1]) * perEntry, median(steps[0][2]) * perEntry,
                median(steps[0][3]) * perEntry);
    if (withBaseline)
      std::printf(" %9.2fx %9.2fx %9.2fx", median(steps[0][1]) / median(steps[1][1]),
                  median(steps[0][2]) / median(steps[1][2]),
                  median(steps[0][3]) / median(steps[1][3]));
    std::printf("\n");
  }
  return ok;
}

bool scenarioC(const Settings &settings) {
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
    ok = ok && s.ok;
    const double perEntry = 1e9 / static_cast<double>(n);
    std::printf("  %12llu %16.1f %16.1f %16.2f %16.1f %14.1f\n", static_cast<unsigned long long>(n),
                s.steps[0] * perEntry, s.steps[1] * perEntry,
                s.steps[1] * perEntry / std::log2(static_cast<double>(n)), s.steps[2] * perEntry,
                s.steps[3] * perEntry);
  }
  return scenarioCShapes(settings) && ok;
}

// Scenario D: every line of the workload through append(), one call each,
// from one thread; twice, the second time after clear(), and each time per
// call.  This is the path where the cost of each call's entry and exit shows.
bool scenarioD(const Settings &settings, const std::string &input) {
  std::ifstream in(input, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() != '\n')
    text += '\n';
  std::vector<const char *> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    text[end] = '\0';
    lines.push_back(text.data() + at);
    at = end + 1;
  }
  const Summary s = measure(settings.runs, [&] {
    return inChild([&](Steps &steps) {
      bool ok = true;
      for (int pass = 0; pass < 2; ++pass) {
        ok = timed(steps,
                   [&] {
                     std::int32_t all = 1;
                     for (const char *line : lines)
                       all &= ::append(line);
                     return all == 1;
                   }) &&
             ok;
        ok = ::clear() == 1 && ok;
      }
      return ok;
    });
  });
  const double perCall = 1e9 / static_cast<double>(lines.size());
  std::printf("\nScenario D: %zu calls of append, one thread, median of %d runs\n", lines.size(),
              settings.runs);
  std::printf("  ns per call: %.1f on a fresh list, %.1f after clear\n", s.steps[0] * perCall,
              s.steps[1] * perCall);
  return s.ok;
}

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

// Scenario W: scenarios A and B through the timing host of each build
// (64-bit and 32-bit, Linux and Windows under Wine) and of each build's
// baseline, with each 32-bit build's time against the 64-bit build before
// it and each build's against its baseline.  The builds take turns, one run
// each per round, so that a slow spell of the machine falls on all of them;
// the textbook build runs once in each, in the first round, as its
// reference.  Every build, and the textbook build in each, must write the
// same bytes.
bool scenarioW(const Settings &settings, const std::string &input) {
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
  std::printf("  %-20s %7s %7s %7s %7s %7s %7s %7s %9s %9s\n", "build", "load", "sort", "unique",
              "write", "A", "a..z", "B", "textbook", "32 vs 64");
  // Per row: the five steps, then A and B.
  std::vector<std::array<double, kHostSteps + 2>> m(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int step = 0; step < kHostSteps; ++step)
      m[i][step] = median(rows[i].lexorn[step]);
    m[i][kHostSteps] = m[i][0] + m[i][1] + m[i][2] + m[i][3];
    m[i][kHostSteps + 1] = m[i][kHostSteps] + m[i][4];
    const double *t = rows[i].textbook;
    std::printf("  %-20s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %9.3f", rows[i].name.c_str(),
                m[i][0], m[i][1], m[i][2], m[i][3], m[i][kHostSteps], m[i][4], m[i][kHostSteps + 1],
                t[0] + t[1] + t[2] + t[3]);
    // A 32-bit build follows the 64-bit build it is compared with.
    if (rows[i].builtOn < 0 && i % 2 == 1)
      std::printf("  sort %.2fx", m[i][1] / m[i - 1][1]);
    std::printf("\n");
  }
  bool anyBaseline = false;
  for (const Row &row : rows)
    anyBaseline = anyBaseline || row.builtOn >= 0;
  if (anyBaseline) {
    std::printf("\n  against the baseline    %8s %8s %8s %8s %8s\n", "sort", "unique", "write", "A",
                "B");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].builtOn < 0)
        continue;
      const auto &now = m[static_cast<std::size_t>(rows[i].builtOn)];
      const auto &then = m[i];
      std::printf("  %-22s %7.2fx %7.2fx %7.2fx %7.2fx %7.2fx\n",
                  rows[static_cast<std::size_t>(rows[i].builtOn)].name.c_str(), now[1] / then[1],
                  now[2] / then[2], now[3] / then[3], now[kHostSteps] / then[kHostSteps],
                  now[kHostSteps + 1] / then[kHostSteps + 1]);
    }
  }
  std::printf("  output: %s\n", ok ? "byte-identical across every build" : "DIFFERS");
  return ok;
}

// Scenario S: scenario A on the real words and on `scale` copies of them,
// and each step's cost per entry at both sizes.  A cost that grows with the
// list more than its logarithm would shows where the memory stops keeping
// up.
bool scenarioS(const Settings &settings, const std::string &input) {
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

// One timing host in its --sort or --resort mode: the numbers after the
// name on the line it prints, or none when it fails.
std::vector<double> runSortHost(const std::string &build, const std::string &mode,
                                const std::string &files, int runs) {
  // A build is "HOST LIBRARY": the mode goes between them.
  const std::size_t space = build.rfind(' ');
  const std::string command = build.substr(0, space) + " " + mode + " " + build.substr(space + 1) +
                              " " + files + " " + std::to_string(runs);
  std::vector<double> numbers;
  std::FILE *pipe = popen(command.c_str(), "r");
  char line[256];
  if (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    std::stringstream fields(line);
    std::string name;
    fields >> name;
    for (double v; fields >> v;)
      numbers.push_back(v);
  }
  if (pipe == nullptr || pclose(pipe) != 0) {
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", command.c_str());
    numbers.clear();
  }
  return numbers;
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
      std::string error;
      if (!fs::exists(input) && !lexorn::bench::writeSortShape(shape, n, realWords, input, error)) {
        std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
        return false;
      }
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
  std::string error;
  if (!fs::exists(more) &&
      !lexorn::bench::writeSortShape("words", 100000, realWords, more, error)) {
    std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
    return false;
  }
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
  return ok;
}

// Scenario T for each target: the builds named "ARCH" and "ARCH REVISION",
// each target in a table of its own.
bool scenarioT(const Settings &settings, const std::string &realWords) {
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

bool parse(int argc, char **argv, Settings &settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--runs")
      settings.runs = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--workdir")
      settings.workdir = value();
    else if (arg == "--scenarios")
      settings.scenarios = value();
    else if (arg == "--build" || arg == "--baseline") {
      const std::string build = value();
      const std::size_t equals = build.find('=');
      if (equals == std::string::npos || (arg == "--baseline" && settings.builds.empty()))
        return false;
      if (arg == "--build") {
        settings.builds.push_back({build.substr(0, equals), build.substr(equals + 1), "", ""});
      } else {
        settings.builds.back().baselineName = build.substr(0, equals);
        settings.builds.back().baselineCommand = build.substr(equals + 1);
      }
    } else if (arg == "--sort-build") {
      const std::string build = value();
      const std::size_t equals = build.find('=');
      if (equals == std::string::npos)
        return false;
      settings.sortBuilds.emplace_back(build.substr(0, equals), build.substr(equals + 1));
    } else if (arg == "--sort-sizes" || arg == "--sort-shapes") {
      std::stringstream list(value());
      if (arg == "--sort-sizes")
        settings.sortSizes.clear();
      for (std::string item; std::getline(list, item, ',');) {
        if (arg == "--sort-sizes")
          settings.sortSizes.push_back(std::stoull(item));
        else
          settings.sortShapes.push_back(item);
      }
    } else if (arg == "--scale") {
      settings.scale = std::max(2, std::atoi(value().c_str()));
    } else if (arg == "--shaped") {
      settings.shapedEntries = std::stoull(value());
    } else if (arg == "--sizes") {
      settings.sizes.clear();
      std::stringstream list(value());
      for (std::string item; std::getline(list, item, ',');)
        settings.sizes.push_back(std::stoull(item));
    } else {
      std::fprintf(stderr,
                   "usage: lexorn_benchmark [--runs N] [--workdir DIR] [--scenarios ABCDSTW] "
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

int main(int argc, char **argv) {
  Settings settings;
  if (!parse(argc, argv, settings))
    return 2;
  fs::create_directories(settings.workdir);
  const std::string real = settings.workdir + "/real-words.txt";
  bool ok = true;
  if (settings.scenarios.find_first_of("ABDSTW") != std::string::npos) {
    std::string error;
    if (!fs::exists(real) &&
        !lexorn::bench::writeRealWorkload(settings.lists, settings.extraDraws, real, error)) {
      std::fprintf(stderr, "lexorn_benchmark: %s\n", error.c_str());
      return 1;
    }
    if (settings.scenarios.find('A') != std::string::npos)
      ok = scenarioAB(settings, real, false) && ok;
    if (settings.scenarios.find('B') != std::string::npos)
      ok = scenarioAB(settings, real, true) && ok;
    if (settings.scenarios.find('D') != std::string::npos)
      ok = scenarioD(settings, real) && ok;
    if (settings.scenarios.find('S') != std::string::npos)
      ok = scenarioS(settings, real) && ok;
    if (settings.scenarios.find('W') != std::string::npos && !settings.builds.empty())
      ok = scenarioW(settings, real) && ok;
    if (settings.scenarios.find('T') != std::string::npos)
      ok = scenarioT(settings, real) && ok;
  }
  if (settings.scenarios.find('C') != std::string::npos)
    ok = scenarioC(settings) && ok;
  if (!ok)
    std::fprintf(stderr, "lexorn_benchmark: a run failed or the outputs differ\n");
  return ok ? 0 : 1;
}
