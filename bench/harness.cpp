/*
 * Runs pieces of benchmark work in separate processes and turns their timings into medians. Work
 * linked into this program goes through inChild, which forks, collects step times over a pipe and
 * hands back a Measurement for measure or a Runs to gather. Timing hosts of other builds are
 * started through the shell instead, and their printed figures are parsed. The file helpers
 * prepare empty output folders and compare results byte for byte.
 */
#include "harness.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lexorn::bench {

// The steady clock never steps back when the system time is adjusted; its origin is arbitrary, so
// only differences between two calls mean anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Measurement inChild(const Work &work, bool peakOfGrandchildren) {
  int channel[2];
  if (pipe(channel) != 0)
    return {};
  // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
  // output that could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    Steps steps;
    const bool ok = work(steps);
    // The largest peak among the waited-for programs travels as one extra last step, in KiB, which
    // the parent takes off again below.
    if (peakOfGrandchildren) {
      rusage usage{};
      getrusage(RUSAGE_CHILDREN, &usage);
      steps.push_back(static_cast<double>(usage.ru_maxrss));
    }
    const std::size_t count = steps.size();
    (void)!write(channel[1], &count, sizeof count);
    (void)!write(channel[1], steps.data(), count * sizeof(double));
    // _exit skips the exit handlers and stdio buffers inherited from the parent; the status
    // carries the work's verdict.
    _exit(ok ? 0 : 1);
  }
  // The parent must drop its own write end, or a read would never see end of file if the child
  // died early.
  close(channel[1]);
  Measurement m;
  std::size_t count = 0;
  if (read(channel[0], &count, sizeof count) == sizeof count && count < 1000) {
    m.seconds.resize(count);
    std::size_t want = count * sizeof(double);
    char *at = reinterpret_cast<char *>(m.seconds.data());
    // A pipe may deliver fewer bytes than asked for, so reading goes on until all have come or the
    // child's end closes.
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
  // Waiting comes after the pipe is drained, so a child blocked on a full pipe cannot stall both;
  // wait4 also gives this one child's usage.
  wait4(pid, &status, 0, &usage);
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (peakOfGrandchildren && !m.seconds.empty()) {
    m.peakMiB = m.seconds.back() / 1024.0;
    m.seconds.pop_back();
  }
  return m;
}

std::string letterFile(const std::string &dir, char letter) {
  return dir + "/" + std::string(1, letter) + ".ini";
}

std::string shellQuoted(const std::string &s) {
  std::string r = "'";
  for (char c : s)
    r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

double median(std::vector<double> values) {
  if (values.empty())
    return NAN;
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
  return values[values.size() / 2];
}

Summary measure(int runs, const std::function<Measurement()> &once) {
  Runs all;
  for (int run = 0; run < runs; ++run)
    all.add(once());
  return all.summary();
}

// A file that cannot be opened reads as empty, so callers that must tell missing from empty check
// existence first.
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
  // With equal counts, finding every name of a in b is enough to prove that b holds nothing extra.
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

// Deletes whatever is at the path, so it must be a folder used for nothing but this output.
std::string freshDir(const std::string &path) {
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

void printRow(const char *name, double lexorn, double gnu, double textbook) {
  auto cell = [](double v) {
    char b[32];
    // NaN, which median gives for no values, marks a figure that was not measured.
    if (std::isnan(v))
      std::snprintf(b, sizeof b, "%10s", "-");
    else
      std::snprintf(b, sizeof b, "%10.3f", v);
    return std::string(b);
  };
  std::printf("  %-22s %s %s %s\n", name, cell(lexorn).c_str(), cell(gnu).c_str(),
              cell(textbook).c_str());
}

// The host command stays unquoted because it holds several words, such as a launcher, a program
// and a library; the two paths are quoted.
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
    if (std::sscanf(line, "%15s %lf %lf %lf %lf %lf %lf", kind, &t[0], &t[1], &t[2], &t[3], &t[4],
                    &t[5]) != 1 + kHostSteps)
      continue;
    if (std::string(kind) == "lexorn") {
      for (int step = 0; step < kHostSteps; ++step)
        lexorn[step].push_back(t[step]);
    } else {
      // Reached only for a textbook line, so with textbookRuns at 0 the figures from an earlier
      // round stay in place.
      std::copy(t, t + kHostSteps, textbook);
    }
    ++lines;
  }
  // One library line is expected, plus one textbook line if any were asked for: 2 for textbookRuns
  // 1, 1 for 0.
  const bool ran = pipe != nullptr && pclose(pipe) == 0 && lines == 1 + (textbookRuns > 0);
  if (!ran)
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", command.c_str());
  return ran;
}

std::vector<double> runSortHost(const std::string &build, const std::string &mode,
                                const std::string &files, int runs) {
  // The last space parts host from library, so "wine host.exe Lexorn.dll" with --sort becomes
  // "wine host.exe --sort Lexorn.dll", followed by the files and the run count.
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

} // namespace lexorn::bench
