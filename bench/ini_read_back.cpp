// Scenario R: reading a database back.  The program writes the real words,
// sorted and thinned, as an INI word file, and as a word file with the same
// entries; then it reads each of them in turn, and its own -v line tells how
// long the reading took.  The database's cost is given against the word
// file's, the plain loader on the same entries.

#include "harness.h"
#include "scenarios.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

namespace {

// Runs the program with -v and gives the seconds and the entries of the
// input named `input`, as its "added in" line says; false when it fails.
bool timeProgramRead(const std::string &arguments, const std::string &input, double &seconds,
                     unsigned long &entries) {
  const std::string command = shellQuoted(LEXORN_PROGRAM_PATH) + " -v " + arguments + " 2>&1";
  std::FILE *pipe = popen(command.c_str(), "r");
  bool found = false;
  char line[4096];
  const std::string head = "lexorn: " + input + ": %lu entries added in %lf s";
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr)
    found = std::sscanf(line, head.c_str(), &entries, &seconds) == 2 || found;
  const bool ran = pipe != nullptr && pclose(pipe) == 0 && found;
  if (!ran)
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", command.c_str());
  return ran;
}

} // namespace

bool iniReadBack(const Settings &settings, const std::string &input) {
  const std::string dir = freshDir(settings.workdir + "/R");
  const std::string database = dir + "/words.ini", words = dir + "/words.txt";
  const std::string prepare = shellQuoted(LEXORN_PROGRAM_PATH) + " -q -su " + shellQuoted(input) +
                              " -o " + shellQuoted(database) + " && LC_ALL=C sort -u " +
                              shellQuoted(input) + " > " + shellQuoted(words);
  if (std::system(prepare.c_str()) != 0) {
    std::fprintf(stderr, "lexorn_benchmark: %s failed\n", prepare.c_str());
    return false;
  }
  // The two take turns, one run each per round, so that a slow spell of the
  // machine falls on both; each run writes nowhere but /dev/null.
  std::vector<double> times[2];
  unsigned long counts[2] = {};
  bool ok = true;
  const std::string runs[2] = {"-i " + shellQuoted(database) + " -o /dev/null",
                               shellQuoted(words) + " -o /dev/null"};
  const std::string names[2] = {database, words};
  for (int round = 0; round < settings.runs; ++round) {
    for (int k = 0; k < 2; ++k) {
      double seconds = 0;
      ok = timeProgramRead(runs[k], names[k], seconds, counts[k]) && ok;
      times[k].push_back(seconds);
    }
  }
  const double read[2] = {median(times[0]), median(times[1])};
  std::printf("\nScenario R: a database read back, %lu entries, median of %d rounds in which "
              "the two inputs take turns\n",
              counts[0], settings.runs);
  std::printf("  %-30s %10s %10s\n", "input", "seconds", "MiB");
  std::printf("  %-30s %10.3f %10.1f\n", "-i words.ini", read[0],
              static_cast<double>(fs::file_size(database)) / (1024.0 * 1024.0));
  std::printf("  %-30s %10.3f %10.1f\n", "words.txt, the same entries", read[1],
              static_cast<double>(fs::file_size(words)) / (1024.0 * 1024.0));
  std::printf("  the database costs %.2fx the word file\n", read[0] / read[1]);
  if (counts[0] != counts[1]) {
    std::fprintf(stderr, "lexorn_benchmark: the database holds %lu entries, the word file %lu\n",
                 counts[0], counts[1]);
    ok = false;
  }
  return ok;
}

} // namespace lexorn::bench
