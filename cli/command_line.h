#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lexorn::cli {

struct Input {
  enum Kind { wordFile, standardInput, entry, iniFile } kind;
  std::string text; // the path, or the entry itself
};

struct Output {
  std::string path; // "-" for standard output
  std::string prefix;
  std::size_t split = 0; // from the split'th -P output (from 1), or 0
};

// One -o that a -P set split into an output per prefix.
struct PrefixSplit {
  std::string pattern; // the name as given, with its {}
};

struct CommandLine {
  std::vector<Input> inputs;
  bool sort = false;
  bool unique = false;
  std::size_t threads = 0; // -j; 0: as many as help, on the processors there are
  std::vector<Output> outputs;
  std::vector<PrefixSplit> splits;
  bool quiet = false;
  bool verbose = false;
  bool keepGoing = false;
  bool utf8Values = false; // --utf-8: -e, -p and -P values taken as UTF-8
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name.  On a usage error returns
// false and sets `error` to a one-line message.
bool parseCommandLine(const std::vector<std::string> &args, CommandLine &result,
                      std::string &error);

} // namespace lexorn::cli
