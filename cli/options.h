#pragma once

#include "command_line.h"

#include <cstddef>
#include <string>

namespace lexorn::cli {

// One row of the program's options, in the order --help shows them: an
// option, with the letter and the long name it is called by, the name of
// the value it takes (or none: a flag, and what it sets), and its help,
// wrapped to the help's width; or, without a long name, lines of the help
// as they stand (a heading, WORDFILE, --, a blank line).  The parser, --help
// and the tests that hold the manual page to the help all read this table.
struct Option {
  char shortName;          // 0: none
  const char *longName;    // without its "--"; nullptr: a row of text
  const char *valueName;   // TEXT, FILE, ...; nullptr: a flag
  bool CommandLine::*flag; // what a flag sets
  const char *help;        // lines separated by '\n'
};

extern const Option kOptions[];
extern const std::size_t kOptionCount;

// --help, made from the table.
std::string usageText();

} // namespace lexorn::cli
