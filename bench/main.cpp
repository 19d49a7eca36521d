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
  std::string scenarios = "ABCD";
  std::vector<std::uint64_t> sizes = {1000000, 4000000, 16000000, 20000000};
  std::vector<std::string> lists = {"/usr/share/dict/american-english-insane",
                                    "/usr/share/dict/french", "/usr/share/dict/ngerman",
                                    "/usr/share/dict/polish"};
  std::uint64_t extraDraws = 4000000;
  // Builds for scenario W, each "NAME=COMMAND": COMMAND runs the timing host
  // of one build with its library, for example "wine host.exe Lexorn.dll".
  std::vector<std::pair<std::string, std::string>> builds;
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

Summary measure(int runs, const std::function<Measurement()> &once) {
  std::vector<std::vector<double>> perStep;
  std::vector<double> totals;
  Summary s;
  for (int run = 0; run < runs; ++run) {
    const Measurement m = once();
    s.ok = s.ok && m.ok;
    perStep.resize(std::max(perStep.size(), m.seconds.size()));
    double total = 0;
    for (std::size_t i = 0; i < m.seconds.size(); ++i) {
      perStep[i].push_back(m.seconds[i]);
      total += m.seconds[i];
    }
    totals.push_back(total);
    s.peakMiB = std::max(s.peakMiB, m.peakMiB);
  }
  for (const auto &values : perStep)
    s.steps.push_back(median(values));
  s.total = median(totals);
  return s;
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
  return ok;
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

// Runs one build's timing host once: `runs` runs of the library, then
// `textbookRuns` of the textbook build, writing into `out`.  Fills `lexorn`
// and `textbook` with the seconds of load, sort, unique and write.
bool runTimingHost(const std::string &host, const std::string &input, const std::string &out,
                   int runs, int textbookRuns, double lexorn[4], double textbook[4]) {
  const std::string command = host + " " + shellQuoted(input) + " " + shellQuoted(out) + " " +
                              std::to_string(runs) + " " + std::to_string(textbookRuns);
  std::FILE *pipe = popen(command.c_str(), "r");
  char line[256];
  int lines = 0;
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    char kind[16] = {};
    double t[4] = {};
    if (std::sscanf(line, "%15s %lf %lf %lf %lf", kind, &t[0], &t[1], &t[2], &t[3]) != 5)
      continue;
    double *into = std::string(kind) == "lexorn" ? lexorn : textbook;
    std::copy(t, t + 4, into);
    ++lines;
  }
  const bool ran = pipe != nullptr && pclose(pipe) == 0 && lines == 1 + (textbookRuns > 0);
  if (!ran)
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", command.c_str());
  return ran;
}

// Scenario W: scenario A through the timing host of each build (64-bit and
// 32-bit, Linux and Windows under Wine), with each 32-bit build's time
// against the 64-bit build before it.  The builds take turns, one run each
// per round, so that a slow spell of the machine falls on all of them; the
// textbook build runs once in each, in the first round, as its reference.
// Every build, and the textbook build in each, must write the same bytes.
bool scenarioW(const Settings &settings, const std::string &input) {
  struct Row {
    std::string out;
    std::vector<double> lexorn[4];
    double textbook[4] = {};
  };
  std::vector<Row> rows(settings.builds.size());
  bool ok = true;
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].out = freshDir(settings.workdir + "/W/" + settings.builds[i].first);
  for (int round = 0; round < settings.runs && ok; ++round) {
    for (std::size_t i = 0; i < rows.size() && ok; ++i) {
      double lexorn[4] = {};
      ok = runTimingHost(settings.builds[i].second, input, rows[i].out, 1, round == 0 ? 1 : 0,
                         lexorn, rows[i].textbook);
      for (int step = 0; step < 4; ++step)
        rows[i].lexorn[step].push_back(lexorn[step]);
    }
  }
  for (const Row &row : rows) {
    std::string difference;
    if (ok && !sameFiles(rows.front().out, row.out, difference)) {
      std::fprintf(stderr, "lexorn_benchmark: %s\n", difference.c_str());
      ok = false;
    }
    if (ok && readAll(row.out + "/lexorn.ini") != readAll(row.out + "/textbook.ini")) {
      std::fprintf(stderr, "lexorn_benchmark: lexorn.ini and textbook.ini differ in %s\n",
                   row.out.c_str());
      ok = false;
    }
  }

  std::printf("\nScenario W: scenario A in each build, median of %d rounds in which the builds "
              "take turns, seconds\n",
              settings.runs);
  std::printf("  %-14s %8s %8s %8s %8s %8s %10s %9s %9s\n", "build", "load", "sort", "unique",
              "write", "total", "textbook", "vs 64-bit", "sort vs");
  std::vector<std::array<double, 5>> medians;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::array<double, 5> m = {};
    for (int step = 0; step < 4; ++step) {
      m[step] = median(rows[i].lexorn[step]);
      m[4] += m[step];
    }
    medians.push_back(m);
    const double *t = rows[i].textbook;
    std::printf("  %-14s %8.3f %8.3f %8.3f %8.3f %8.3f %10.3f", settings.builds[i].first.c_str(),
                m[0], m[1], m[2], m[3], m[4], t[0] + t[1] + t[2] + t[3]);
    // A 32-bit build follows the 64-bit build it is compared with.
    if (i % 2 == 1)
      std::printf(" %8.2fx %8.2fx", m[4] / medians[i - 1][4], m[1] / medians[i - 1][1]);
    std::printf("\n");
  }
  std::printf("  output: %s\n", ok ? "byte-identical across every build" : "DIFFERS");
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
    else if (arg == "--build") {
      const std::string build = value();
      const std::size_t equals = build.find('=');
      if (equals == std::string::npos)
        return false;
      settings.builds.emplace_back(build.substr(0, equals), build.substr(equals + 1));
    } else if (arg == "--sizes") {
      settings.sizes.clear();
      std::stringstream list(value());
      for (std::string item; std::getline(list, item, ',');)
        settings.sizes.push_back(std::stoull(item));
    } else {
      std::fprintf(stderr, "usage: lexorn_benchmark [--runs N] [--workdir DIR] [--scenarios ABCDW] "
                           "[--sizes N,N,...] [--build NAME=COMMAND]...\n");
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
  if (settings.scenarios.find_first_of("ABDW") != std::string::npos) {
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
    if (settings.scenarios.find('W') != std::string::npos && !settings.builds.empty())
      ok = scenarioW(settings, real) && ok;
  }
  if (settings.scenarios.find('C') != std::string::npos)
    ok = scenarioC(settings) && ok;
  if (!ok)
    std::fprintf(stderr, "lexorn_benchmark: a run failed or the outputs differ\n");
  return ok ? 0 : 1;
}
