#include "command_line.h"

namespace lexorn::cli {

const char kUsage[] = R"(Usage: lexorn [OPTION]... [WORDFILE]... -o FILE...
Build INI word files from word lists.

Input, loaded in the order given:
  WORDFILE              append every non-empty line of a word file;
                        - reads standard input
  -e, --entry=TEXT      append TEXT as one entry, exactly as given

Tidying, after all input is loaded:
  -s, --sort            put the entries in byte order
  -u, --unique          drop repeated neighbours; with --sort, every repeat

Output, after tidying, in the order given:
  -p, --prefix=PREFIX   outputs that follow take only the entries that begin
                        with PREFIX (case-sensitive; empty: every entry)
  -P, --prefixes=SET    each output that follows is written once for every
                        prefix in SET, with {} in its name standing for the
                        prefix: -P a-z -o words-{}.ini writes words-a.ini to
                        words-z.ini.  SET is a comma-separated list of
                        prefixes; X-Y is every single byte from X to Y
  -o, --output=FILE     write an INI word file of the entries selected;
                        - writes the text to standard output

Messages, all on standard error:
  -q, --quiet           no line for each output written, only errors
  -v, --verbose         entries added by each input, removed by --unique and
                        written to each output, and the seconds of each step
      --keep-going      write the outputs even when an input cannot be read

  -h, --help            show this help and exit
  -V, --version         show the version and exit

When an input cannot be read, no output is written or touched, unless
--keep-going is given.  An output for which no entry is selected is
reported and left untouched.  On a terminal, a step that runs longer than a
second shows its progress on standard error.
Exit status: 0 when every input was read and every output written,
1 when some could not be, 2 on a usage error.
)";

namespace {

struct ValueOption {
  char shortName;
  const char *longName;
};

constexpr ValueOption kValueOptions[] = {
    {'e', "entry"}, {'p', "prefix"}, {'P', "prefixes"}, {'o', "output"}};

// The prefixes of a -P set: comma-separated items, each a prefix, or X-Y for
// every byte from X to Y.  False for a range that runs backwards.
bool parsePrefixSet(const std::string &set, std::vector<std::string> &prefixes) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = set.find(',', at);
    const std::string item =
        set.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.size() == 3 && item[1] == '-') {
      const auto first = static_cast<unsigned char>(item[0]);
      const auto last = static_cast<unsigned char>(item[2]);
      if (first > last)
        return false;
      for (unsigned byte = first; byte <= last; ++byte)
        prefixes.push_back(std::string(1, static_cast<char>(byte)));
    } else {
      prefixes.push_back(item);
    }
    if (comma == std::string::npos)
      return true;
    at = comma + 1;
  }
}

class Parser {
public:
  Parser(const std::vector<std::string> &args, CommandLine &result)
      : args_(args), result_(result) {}

  bool run(std::string &error) {
    bool optionsEnded = false;
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string &arg = args_[index_];
      bool ok = true;
      if (!optionsEnded && arg == "-")
        result_.inputs.push_back({Input::standardInput, arg});
      else if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        result_.inputs.push_back({Input::wordFile, arg});
      else if (arg == "--")
        optionsEnded = true;
      else if (arg[1] == '-')
        ok = parseLong(arg.substr(2), error);
      else
        ok = parseShortGroup(arg, error);
      if (!ok)
        return false;
    }
    if (result_.quiet && result_.verbose) {
      error = "options '--quiet' and '--verbose' exclude each other";
      return false;
    }
    if (!result_.help && !result_.version && result_.outputs.empty()) {
      error = "no output given (use -o FILE)";
      return false;
    }
    return true;
  }

private:
  bool parseLong(const std::string &body, std::string &error) {
    const std::size_t equals = body.find('=');
    const std::string name = body.substr(0, equals);
    for (const ValueOption &option : kValueOptions) {
      if (name != option.longName)
        continue;
      if (equals != std::string::npos)
        return apply(option.shortName, body.substr(equals + 1), error);
      return takeNext("--" + name, option.shortName, error);
    }
    if (equals != std::string::npos) {
      error = "option '--" + name + "' takes no value";
      return false;
    }
    if (name == "sort")
      return flag('s');
    if (name == "unique")
      return flag('u');
    if (name == "help")
      return flag('h');
    if (name == "quiet")
      return flag('q');
    if (name == "verbose")
      return flag('v');
    if (name == "keep-going") {
      result_.keepGoing = true;
      return true;
    }
    if (name == "version")
      return flag('V');
    error = "unknown option '--" + name + "'";
    return false;
  }

  // -su, -o FILE, -oFILE, -sufile.ini
  bool parseShortGroup(const std::string &arg, std::string &error) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char name = arg[i];
      if (takesValue(name)) {
        if (i + 1 < arg.size())
          return apply(name, arg.substr(i + 1), error);
        return takeNext(std::string("-") + name, name, error);
      }
      if (!flag(name)) {
        error = std::string("unknown option '-") + name + "'";
        return false;
      }
    }
    return true;
  }

  static bool takesValue(char name) {
    for (const ValueOption &option : kValueOptions)
      if (option.shortName == name)
        return true;
    return false;
  }

  bool takeNext(const std::string &spelled, char name, std::string &error) {
    if (index_ + 1 >= args_.size()) {
      error = "option '" + spelled + "' needs a value";
      return false;
    }
    return apply(name, args_[++index_], error);
  }

  bool apply(char name, const std::string &value, std::string &error) {
    if (name == 'e') {
      result_.inputs.push_back({Input::entry, value});
    } else if (name == 'p') {
      prefixes_.clear();
      prefix_ = value;
    } else if (name == 'P') {
      prefixes_.clear();
      if (!parsePrefixSet(value, prefixes_)) {
        error = "a range in '" + value + "' runs backwards";
        return false;
      }
    } else if (prefixes_.empty()) {
      result_.outputs.push_back({value, prefix_});
    } else {
      const std::size_t slot = value.find("{}");
      if (slot == std::string::npos || value == "-") {
        error = "with --prefixes, the output '" + value + "' needs {} in its name";
        return false;
      }
      for (const std::string &prefix : prefixes_)
        result_.outputs.push_back(
            {value.substr(0, slot) + prefix + value.substr(slot + 2), prefix});
    }
    return true;
  }

  bool flag(char name) {
    switch (name) {
    case 's':
      result_.sort = true;
      return true;
    case 'u':
      result_.unique = true;
      return true;
    case 'h':
      result_.help = true;
      return true;
    case 'V':
      result_.version = true;
      return true;
    case 'q':
      result_.quiet = true;
      return true;
    case 'v':
      result_.verbose = true;
      return true;
    default:
      return false;
    }
  }

  const std::vector<std::string> &args_;
  CommandLine &result_;
  std::size_t index_ = 0;
  std::string prefix_;
  std::vector<std::string> prefixes_; // of the last -P, until a -p
};

} // namespace

bool parseCommandLine(const std::vector<std::string> &args, CommandLine &result,
                      std::string &error) {
  result = CommandLine{};
  return Parser(args, result).run(error);
}

} // namespace lexorn::cli
