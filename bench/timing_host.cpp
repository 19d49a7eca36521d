// lexorn_timing_host: scenario A (load, sort, unique, write all) and the
// step that scenario B adds (a.ini to z.ini) as a host drives the library
// it loads at run time, and the textbook build on the same file, each timed
// in this one process.  It is built for every target
// the library has, so that the benchmark can set 32-bit and 64-bit builds,
// Linux and Windows, side by side on one workload.
//
//   lexorn_timing_host LIBRARY WORDFILE OUTDIR RUNS [TEXTBOOK_RUNS]
//
// Prints one line per build: its name, then the median seconds of RUNS runs
// (TEXTBOOK_RUNS for the textbook build, RUNS by default; none with 0) for
// each step, and last the processor seconds of the write (the step's time
// without what it waits for, such as the disk in its syncs); writes
// OUTDIR/lexorn.ini and OUTDIR/textbook.ini, and the files of one letter
// each, OUTDIR/lexorn-a.ini to OUTDIR/textbook-z.ini.
//
//   lexorn_timing_host --sort LIBRARY WORDFILE RUNS
//
// Loads WORDFILE afresh RUNS times and prints "sort" and the median seconds
// of sort() alone: the cost of one call, small lists included.
//
//   lexorn_timing_host --sort-pair LIBRARY OTHER WORDFILE RUNS
//
// The same for two builds of the library loaded side by side in this one
// process, their runs alternating, so that what varies from one process to
// the next falls on both; prints "pair" and the two trimmed means.
//
//   lexorn_timing_host --load-pair LIBRARY OTHER WORDFILE RUNS
//
// The load alone (appendFromFile() into a list just cleared) in both
// libraries by turns; prints "load-pair", the two medians and the two
// trimmed means, then each run's pair of seconds on a line of its own, so
// that a slow spell shows as what it is.
//
//   lexorn_timing_host --resort-pair LIBRARY OTHER WORDFILE MOREFILE RUNS
//
// The same for the second sort of --resort below: WORDFILE loaded, sorted
// and its repeats dropped, then MOREFILE appended and sorted, that sort
// timed; prints "resort-pair" and the two trimmed means.
//
//   lexorn_timing_host --prefix-pair LIBRARY OTHER WORDFILE OUTDIR RUNS PREFIX...
//
// WORDFILE loaded and sorted once in each library, then the write of the
// entries that begin with each PREFIX, in both libraries by turns, to
// OUTDIR/a.ini and OUTDIR/b.ini; prints "prefix-pair", the prefix and the
// two medians in seconds, one line a prefix.
//
//   lexorn_timing_host --append-pair LIBRARY OTHER WORDFILE RUNS
//
// Every line of WORDFILE through append(), one call each, in two builds of
// the library loaded side by side, their runs alternating; prints
// "append-pair" and the two medians in nanoseconds per call; then the same
// for sort() on the empty list, which does nothing but enter and leave:
// "call-pair", the price of the lock alone.
//
//   lexorn_timing_host --steps-pair LIBRARY OTHER WORDFILE OUTDIR RUNS
//
// Scenario A's steps (load, sort, unique, write, a.ini to z.ini, and the
// write's processor seconds) in two builds of the library loaded side by
// side, their runs alternating; prints "steps" and the medians of each for
// the first build, then for the other.
//
//   lexorn_timing_host --resort LIBRARY WORDFILE MOREFILE RUNS
//
// Loads WORDFILE, sorts it, drops its repeats, appends MOREFILE and sorts
// again, then appends one entry and sorts again; prints "resort" and the
// median seconds of the three sorts.

#include "lexorn.h"
#include "textbook.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void *symbol(void *library, const char *name) {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

template <typename Function> void lookUp(void *library, Function &function, const char *name) {
  function = reinterpret_cast<Function>(symbol(library, name));
}

// The library's functions, found by name as a host finds them, with the
// types and the calling convention that the header declares.
struct Loaded {
  decltype(&::appendFromFile) appendFromFile = nullptr;
  decltype(&::append) append = nullptr;
  decltype(&::clear) clear = nullptr;
  decltype(&::sort) sort = nullptr;
  decltype(&::unique) unique = nullptr;
  decltype(&::makeLexorn) makeLexorn = nullptr;

  bool load(const char *path) {
#if defined(_WIN32)
    void *library = LoadLibraryA(path);
#else
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (library == nullptr)
      return false;
    lookUp(library, appendFromFile, "appendFromFile");
    lookUp(library, append, "append");
    lookUp(library, clear, "clear");
    lookUp(library, sort, "sort");
    lookUp(library, unique, "unique");
    lookUp(library, makeLexorn, "makeLexorn");
    return appendFromFile && append && clear && sort && unique && makeLexorn;
  }
};

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The processor seconds this process has spent, in its own code and in the
// system's on its behalf.  Not std::clock(): Windows' C runtime counts wall
// time there.
double processorSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, system, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &system, &user))
    return 0;
  auto ticks = [](const FILETIME &t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(system) + ticks(user)) * 100e-9;
#else
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

struct Steps {
  std::vector<double> load, sort, unique, write, letters, writeProcessor;
};

template <typename List>
bool runOnce(List &list, const char *words, const std::string &out, const char *name,
             Steps &steps) {
  double start = seconds();
  bool ok = list.appendFromFile(words) == 1;
  double end = seconds();
  steps.load.push_back(end - start);
  start = end;
  ok = list.sort() == 1 && ok;
  end = seconds();
  steps.sort.push_back(end - start);
  start = end;
  ok = list.unique() == 1 && ok;
  end = seconds();
  steps.unique.push_back(end - start);
  start = end;
  const double processorStart = processorSeconds();
  ok = list.makeLexorn((out + "/" + name + ".ini").c_str(), "") > 0 && ok;
  steps.writeProcessor.push_back(processorSeconds() - processorStart);
  end = seconds();
  steps.write.push_back(end - start);
  start = end;
  for (char c = 'a'; c <= 'z'; ++c) {
    const char prefix[2] = {c, 0};
    const std::string path = out + "/" + name + "-" + prefix + ".ini";
    ok = list.makeLexorn(path.c_str(), prefix) >= 0 && ok;
  }
  steps.letters.push_back(seconds() - start);
  return ok;
}

// The loaded library behind the interface runOnce() expects.
struct LibraryList {
  const Loaded &f;
  std::int32_t appendFromFile(const char *path) { return f.appendFromFile(path); }
  std::int32_t sort() { return f.sort(); }
  std::int32_t unique() { return f.unique(); }
  std::int32_t makeLexorn(const char *path, const char *prefix) {
    return f.makeLexorn(path, prefix);
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The mean of the values without the highest and lowest twentieth: finer
// than a median where a call takes a few ticks of the clock, and as deaf to
// a slow spell.
double trimmedMean(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t cut = values.size() / 20;
  double sum = 0;
  for (std::size_t i = cut; i < values.size() - cut; ++i)
    sum += values[i];
  return sum / static_cast<double>(values.size() - 2 * cut);
}

void printSteps(const Steps &steps) {
  std::printf(" %.4f %.4f %.4f %.4f %.4f %.4f", median(steps.load), median(steps.sort),
              median(steps.unique), median(steps.write), median(steps.letters),
              median(steps.writeProcessor));
}

void print(const char *name, const Steps &steps) {
  std::printf("%s", name);
  printSteps(steps);
  std::printf("\n");
}

// The seconds that `step` takes.
template <typename Step> double timeOf(Step step) {
  const double start = seconds();
  step();
  return seconds() - start;
}

// --sort and --resort; false when a call fails.
bool timeSorts(const Loaded &f, bool resort, char **argv, int runs) {
  std::vector<double> first, more, one;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    ok = f.clear() == 1 && f.appendFromFile(argv[0]) == 1;
    first.push_back(timeOf([&] { ok = f.sort() == 1 && ok; }));
    if (!resort)
      continue;
    ok = f.unique() == 1 && f.appendFromFile(argv[1]) == 1 && ok;
    more.push_back(timeOf([&] { ok = f.sort() == 1 && ok; }));
    ok = f.append("lexorn") == 1 && ok;
    one.push_back(timeOf([&] { ok = f.sort() == 1 && ok; }));
  }
  if (!ok)
    return false;
  if (resort)
    std::printf("resort %.9f %.9f %.9f\n", median(first), median(more), median(one));
  else
    std::printf("sort %.9f\n", median(first));
  return true;
}

// Each of `runs` runs times `step` in both libraries, which of them first
// alternating, so that what varies over the runs falls on both: the
// seconds of each library's runs, in `times`.  `step(f)` returns its
// seconds, and sets `ok` false when a call fails.
template <typename Step>
void alternate(const Loaded &a, const Loaded &b, int runs, bool &ok, std::vector<double> times[2],
               Step step) {
  const Loaded *libraries[2] = {&a, &b};
  for (int run = 0; run < runs && ok; ++run)
    for (int turn = 0; turn < 2; ++turn) {
      const int k = (turn + run) % 2;
      times[k].push_back(step(*libraries[k]));
    }
}

// --sort-pair: each run sorts in both libraries; the trimmed mean of each
// library's runs.
bool timeSortPair(const Loaded &a, const Loaded &b, const char *words, int runs) {
  std::vector<double> times[2];
  bool ok = true;
  alternate(a, b, runs, ok, times, [&](const Loaded &f) {
    ok = f.clear() == 1 && f.appendFromFile(words) == 1 && ok;
    return timeOf([&] { ok = f.sort() == 1 && ok; });
  });
  a.clear();
  b.clear();
  if (ok)
    std::printf("pair %.9f %.9f\n", trimmedMean(times[0]), trimmedMean(times[1]));
  return ok;
}

// --load-pair: each run loads the word file into both libraries.
bool timeLoadPair(const Loaded &a, const Loaded &b, const char *words, int runs) {
  std::vector<double> times[2];
  bool ok = true;
  alternate(a, b, runs, ok, times, [&](const Loaded &f) {
    ok = f.clear() == 1 && ok;
    return timeOf([&] { ok = f.appendFromFile(words) == 1 && ok; });
  });
  a.clear();
  b.clear();
  if (!ok)
    return false;
  std::printf("load-pair %.9f %.9f %.9f %.9f\n", median(times[0]), median(times[1]),
              trimmedMean(times[0]), trimmedMean(times[1]));
  for (std::size_t run = 0; run < times[0].size(); ++run)
    std::printf("  %.6f %.6f\n", times[0][run], times[1][run]);
  return true;
}

// --resort-pair: each run sorts a sorted list appended to, in both
// libraries.
bool timeResortPair(const Loaded &a, const Loaded &b, const char *words, const char *more,
                    int runs) {
  std::vector<double> times[2];
  bool ok = true;
  alternate(a, b, runs, ok, times, [&](const Loaded &f) {
    ok = f.clear() == 1 && f.appendFromFile(words) == 1 && f.sort() == 1 && f.unique() == 1 &&
         f.appendFromFile(more) == 1 && ok;
    return timeOf([&] { ok = f.sort() == 1 && ok; });
  });
  a.clear();
  b.clear();
  if (ok)
    std::printf("resort-pair %.9f %.9f\n", trimmedMean(times[0]), trimmedMean(times[1]));
  return ok;
}

// --prefix-pair: the write of each prefix's entries from a sorted list.
bool timePrefixPair(const Loaded &a, const Loaded &b, const char *words, const std::string &out,
                    int runs, char **prefixes, int prefixCount) {
  bool ok = a.clear() == 1 && b.clear() == 1 && a.appendFromFile(words) == 1 &&
            b.appendFromFile(words) == 1 && a.sort() == 1 && b.sort() == 1;
  const std::string paths[2] = {out + "/a.ini", out + "/b.ini"};
  for (int p = 0; p < prefixCount && ok; ++p) {
    std::vector<double> times[2];
    alternate(a, b, runs, ok, times, [&](const Loaded &f) {
      const std::string &path = paths[&f == &a ? 0 : 1];
      return timeOf([&] { ok = f.makeLexorn(path.c_str(), prefixes[p]) >= 0 && ok; });
    });
    if (ok)
      std::printf("prefix-pair %s %.9f %.9f\n", prefixes[p], median(times[0]), median(times[1]));
  }
  a.clear();
  b.clear();
  return ok;
}

// --append-pair: each run appends every line in both libraries, which of
// them first alternating, each from a list just cleared.
bool timeAppendPair(const Loaded &a, const Loaded &b, const char *words, int runs) {
  std::FILE *in = std::fopen(words, "rb");
  if (in == nullptr)
    return false;
  std::string text;
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) != 0;)
    text.append(block, got);
  std::fclose(in);
  std::vector<const char *> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    text[end] = '\0';
    lines.push_back(text.data() + at);
    at = end + 1;
  }
  std::vector<double> times[2];
  bool ok = !lines.empty();
  alternate(a, b, runs, ok, times, [&](const Loaded &f) {
    ok = f.clear() == 1 && ok;
    std::int32_t all = 1;
    const double seconds = timeOf([&] {
      for (const char *line : lines)
        all &= f.append(line);
    });
    ok = all == 1 && ok;
    return seconds;
  });
  a.clear();
  b.clear();
  const double perCall = 1e9 / static_cast<double>(lines.size());
  if (ok)
    std::printf("append-pair %.2f %.2f\n", median(times[0]) * perCall, median(times[1]) * perCall);
  std::vector<double> calls[2];
  constexpr int kCalls = 10000000;
  alternate(a, b, runs, ok, calls, [&](const Loaded &f) {
    std::int32_t all = 1;
    const double seconds = timeOf([&] {
      for (int i = 0; i < kCalls; ++i)
        all &= f.sort();
    });
    ok = all == 1 && ok;
    return seconds;
  });
  if (ok)
    std::printf("call-pair %.2f %.2f\n", median(calls[0]) * 1e9 / kCalls,
                median(calls[1]) * 1e9 / kCalls);
  return ok;
}

// --steps-pair: each run takes scenario A's steps in both libraries.
bool timeStepsPair(const Loaded &a, const Loaded &b, const char *words, const std::string &out,
                   int runs) {
  const Loaded *libraries[2] = {&a, &b};
  Steps steps[2];
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run)
    for (int turn = 0; turn < 2; ++turn) {
      const int k = (turn + run) % 2;
      LibraryList list{*libraries[k]};
      ok = libraries[k]->clear() == 1 && runOnce(list, words, out, k == 0 ? "a" : "b", steps[k]) &&
           ok;
      libraries[k]->clear();
    }
  if (!ok)
    return false;
  std::printf("steps");
  for (const Steps &s : steps)
    printSteps(s);
  std::printf("\n");
  return true;
}

// The modes that load two libraries side by side: LIBRARY OTHER, then the
// mode's own arguments, whose number `takes` gives, RUNS last, and for a
// mode `orMore` a list of at least one after them.  -1 for a command line
// that is none of them; otherwise the exit status.
int runPairMode(int argc, char **argv) {
  struct PairMode {
    const char *name;
    int takes;
    bool orMore;
  };
  static const PairMode kModes[] = {{"--steps-pair", 3, false},  {"--prefix-pair", 3, true},
                                    {"--resort-pair", 3, false}, {"--append-pair", 2, false},
                                    {"--load-pair", 2, false},   {"--sort-pair", 2, false}};
  const PairMode *mode = nullptr;
  for (const PairMode &m : kModes)
    if (argc >= 2 && std::string(argv[1]) == m.name &&
        (m.orMore ? argc > 4 + m.takes : argc == 4 + m.takes))
      mode = &m;
  if (mode == nullptr)
    return -1;
  Loaded a, b;
  if (!a.load(argv[2]) || !b.load(argv[3])) {
    std::fprintf(stderr, "lexorn_timing_host: cannot load %s and %s\n", argv[2], argv[3]);
    return 1;
  }
  const std::string name = mode->name;
  const int runs = std::max(1, std::atoi(argv[3 + mode->takes]));
  bool ok;
  if (name == "--steps-pair")
    ok = timeStepsPair(a, b, argv[4], argv[5], runs);
  else if (name == "--prefix-pair")
    ok =
        timePrefixPair(a, b, argv[4], argv[5], std::max(1, std::atoi(argv[6])), argv + 7, argc - 7);
  else if (name == "--resort-pair")
    ok = timeResortPair(a, b, argv[4], argv[5], runs);
  else if (name == "--append-pair")
    ok = timeAppendPair(a, b, argv[4], runs);
  else if (name == "--load-pair")
    ok = timeLoadPair(a, b, argv[4], runs);
  else
    ok = timeSortPair(a, b, argv[4], runs);
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (const int paired = runPairMode(argc, argv); paired >= 0)
    return paired;
  if (argc >= 2 && (std::string(argv[1]) == "--sort" || std::string(argv[1]) == "--resort")) {
    const bool resort = std::string(argv[1]) == "--resort";
    if (argc != (resort ? 6 : 5)) {
      std::fprintf(stderr, "usage: lexorn_timing_host --sort LIBRARY WORDFILE RUNS\n"
                           "       lexorn_timing_host --resort LIBRARY WORDFILE MOREFILE RUNS\n");
      return 2;
    }
    Loaded loaded;
    if (!loaded.load(argv[2])) {
      std::fprintf(stderr, "lexorn_timing_host: cannot load %s\n", argv[2]);
      return 1;
    }
    return timeSorts(loaded, resort, argv + 3, std::max(1, std::atoi(argv[argc - 1]))) ? 0 : 1;
  }
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: lexorn_timing_host LIBRARY WORDFILE OUTDIR RUNS [TEXTBOOK_RUNS]\n");
    return 2;
  }
  const std::string out = argv[3];
  const int runs = std::max(1, std::atoi(argv[4]));
  const int textbookRuns = argc == 6 ? std::max(0, std::atoi(argv[5])) : runs;
  Loaded loaded;
  if (!loaded.load(argv[1])) {
    std::fprintf(stderr, "lexorn_timing_host: cannot load %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  Steps lexorn, textbook;
  for (int run = 0; run < runs; ++run) {
    LibraryList list{loaded};
    ok = runOnce(list, argv[2], out, "lexorn", lexorn) && ok;
    loaded.clear();
  }
  for (int run = 0; run < textbookRuns; ++run) {
    lexorn::bench::TextbookWordList list;
    ok = runOnce(list, argv[2], out, "textbook", textbook) && ok;
    list.clear();
  }
  print("lexorn", lexorn);
  if (textbookRuns > 0)
    print("textbook", textbook);
  return ok ? 0 : 1;
}
