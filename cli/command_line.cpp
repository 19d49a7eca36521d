#include "command_line.h"

namespace lexorn::cli {

const char kUsage[] = R"(Usage: lexorn [OPTION]... [WORDFILE]... -o FILE...
Build INI word files from word lists.

Input, loaded in the order given:
  WORDFILE              append every non-empty line of a word file
  -e, --entry=TEXT      append TEXT as one entry, exactly as given

Tidying, after all input is loaded:
  -s, --sort            put the entries in byte order
  -u, --unique          drop repeated neighbours; with --sort, every repeat

Output, after tidying, in the order given:
  -p, --prefix=PREFIX   outputs that follow take only the entries that begin
                        with PREFIX (case-sensitive; empty: every entry)
  -o, --output=FILE     write an INI word file of the entries selected

  -h, --help            show this help and exit
  -V, --version         show the version and exit

An output for which no entry is selected is reported and left untouched.
Exit status: 0 when every input was read and every output written,
1 when some could not be, 2 on a usage error.
)";

namespace {

struct ValueOption {
  char shortName;
  const char *longName;
};

constexpr ValueOption kValueOptions[] = {{'e', "entry"}, {'p', "prefix"}, {'o', "output"}};

class Parser {
public:
  Parser(const std::vector<std::string> &args, CommandLine &result)
      : args_(args), result_(result) {}

  bool run(std::string &error) {
    bool optionsEnded = false;
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string &arg = args_[index_];
      bool ok = true;
      if (optionsEnded || arg.size() < 2 || arg[0] != '-')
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
        return apply(option.shortName, body.substr(equals + 1));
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
          return apply(name, arg.substr(i + 1));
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
    return apply(name, args_[++index_]);
  }

  bool apply(char name, const std::string &value) {
    if (name == 'e')
      result_.inputs.push_back({Input::entry, value});
    else if (name == 'p')
      prefix_ = value;
    else
      result_.outputs.push_back({value, prefix_});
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
    default:
      return false;
    }
  }

  const std::vector<std::string> &args_;
  CommandLine &result_;
  std::size_t index_ = 0;
  std::string prefix_;
};

} // namespace

bool parseCommandLine(const std::vector<std::string> &args, CommandLine &result,
                      std::string &error) {
  result = CommandLine{};
  return Parser(args, result).run(error);
}

} // namespace lexorn::cli
