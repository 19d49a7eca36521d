/*
 * Runs one word-list job three ways, through the library, through a sort and awk pipeline and
 * through a textbook list, then prints times and peak memory side by side. Each way is a lambda
 * that measure() is given along with the run count, and it writes to its own subfolder of the
 * scenario's folder. The closing comparison reads those subfolders, so the output must still be
 * there after the last run.
 */
#include "harness.h"
#include "scenarios.h"
#include "textbook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

namespace {

// GNU sort and one awk pass writing the same INI text: all.ini and, for
// scenario B, one file per letter.
bool runGnuSort(const std::string &input, const std::string &out, bool perLetter, Steps &steps) {
  // The counters n and k[c] number the entries from 0, separately for each file. With the sorted
  // words a, b, bc, all.ini gets 0 to 2 and b.ini gets 0="b" and 1="bc". A letter's header is
  // written at its first word, so a letter without words gets no file.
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
  // The C locale makes sort order by byte value and awk compare letters the same way; another
  // locale could change both.
  const std::string command = "LC_ALL=C sort --parallel=1 -u " + shellQuoted(input) +
                              " | LC_ALL=C awk -v dir=" + shellQuoted(out) + " " + shellQuoted(awk);
  return timed(steps, [&] { return std::system(command.c_str()) == 0; });
}

} // namespace

bool wholeJob(const Settings &settings, const std::string &input, bool perLetter) {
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
  // The pipeline is timed as a single step, so its column is NAN here and only its total compares.
  // The names must follow the order in which the steps are recorded.
  for (std::size_t i = 0; i < lexorn.steps.size(); ++i)
    printRow(names[i], lexorn.steps[i], NAN, i < textbook.steps.size() ? textbook.steps[i] : NAN);
  printRow("total", lexorn.total, gnu.total, textbook.total);
  std::printf("  %-22s %10.0f %10.0f %10.0f\n", "peak memory, MiB", lexorn.peakMiB, gnu.peakMiB,
              textbook.peakMiB);
  std::printf("  %-22s %10.3f %10.3f %10.3f\n", "peak / input size", lexorn.peakMiB / inputMiB,
              gnu.peakMiB / inputMiB, textbook.peakMiB / inputMiB);
  std::printf(
      "  speed-up of lexorn: %.2fx against GNU sort + awk, %.2fx against the textbook build\n",
      gnu.total / lexorn.total, textbook.total / lexorn.total);

  std::string difference;
  // Two comparisons suffice, since files equal to lexorn's are equal to each other. The && stops
  // at the first mismatch, which keeps its description in difference.
  const bool same = sameFiles(dir + "/lexorn", dir + "/gnu", difference) &&
                    sameFiles(dir + "/lexorn", dir + "/textbook", difference);
  std::printf("  output: %s\n", same ? "byte-identical across all three" : difference.c_str());
  return lexorn.ok && gnu.ok && textbook.ok && same;
}

} // namespace lexorn::bench
