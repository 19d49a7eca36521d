#include "command_line.h"

#include "options.h"
#include "system.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace lexorn::cli {

namespace {

// The options that the table names, and one of them by its letter or name.
const Option *optionCalled(char shortName) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].longName != nullptr && kOptions[i].shortName == shortName)
      return &kOptions[i];
  return nullptr;
}

const Option *optionCalled(const std::string &longName) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].longName != nullptr && longName == kOptions[i].longName)
      return &kOptions[i];
  return nullptr;
}

// Whether `text` is one character of UTF-8 written in more bytes than one,
// as a range end typed on a UTF-8 terminal is.
bool isOneWideCharacter(const std::string &text) {
  if (text.size() < 2 || text.size() > 4)
    return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length: 0xC3 announces two bytes. ASCII and continuation bytes give 0,
  // which matches no size that got this far.
  const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (expected != text.size())
    return false;
  // Each further byte must have the form 10xxxxxx. For the bytes C3 A9, A9 & C0 is 80, so they
  // pass as one character.
  for (std::size_t i = 1; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      return false;
  return true;
}

// The prefixes of a -P set, given as bytes: comma-separated items, each a
// prefix, or X-Y for every byte from X to Y.  False, with the reason, for a
// range that runs backwards or whose end is more than one byte (a dash with
// something on both sides is a range; a dash that begins or ends an item is
// a byte of the prefix); `typed` is the set as typed, for the message.
bool parsePrefixSet(const std::string &set, const std::string &typed,
                    std::vector<std::string> &prefixes, std::string &error) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = set.find(',', at);
    const std::string item =
        set.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const std::size_t dash = item.find('-', 1);
    if (item.size() == 3 && item[1] == '-') {
      const auto first = static_cast<unsigned char>(item[0]);
      const auto last = static_cast<unsigned char>(item[2]);
      if (first > last) {
        error = "a range in '" + typed + "' runs backwards";
        return false;
      }
      for (unsigned byte = first; byte <= last; ++byte)
        prefixes.push_back(std::string(1, static_cast<char>(byte)));
    } else if (dash != std::string::npos && dash + 1 < item.size()) {
      const bool wide =
          isOneWideCharacter(item.substr(0, dash)) || isOneWideCharacter(item.substr(dash + 1));
      error = "a range in '" + typed + "' " +
              (wide ? "ends in a character of more than one byte"
                    : "has an end of more than one byte") +
              "; ranges are of single bytes";
      return false;
    } else {
      prefixes.push_back(item);
    }
    if (comma == std::string::npos)
      return true;
    at = comma + 1;
  }
}

// Every {} in `name`, each standing for `prefix`.
std::string withPrefix(const std::string &name, const std::string &prefix) {
  std::string result;
  std::size_t at = 0;
  // The search goes on after the slot in `name`, not in the result, so a prefix that itself
  // contains {} is not expanded again. In "words-{}.ini" the slot is at 6 and the search resumes
  // at 8.
  for (std::size_t slot; (slot = name.find("{}", at)) != std::string::npos; at = slot + 2)
    result += name.substr(at, slot - at) + prefix;
  return result + name.substr(at);
}

// The parts of a path between its separators.
std::vector<std::string> partsOf(const std::string &path) {
  std::vector<std::string> parts(1);
  for (const char byte : path) {
    if (system::isPathSeparator(byte))
      parts.emplace_back();
    else
      parts.back() += byte;
  }
  return parts;
}

// A part of `name` that the prefix made a whole "." or "..", which would
// lead out of the folders that `pattern` names; empty when there is none.
// The prefix holds no separator, so both have their parts in step.
std::string folderStepMadeBy(const std::string &pattern, const std::string &name) {
  const std::vector<std::string> typed = partsOf(pattern), made = partsOf(name);
  for (std::size_t i = 0; i < made.size() && i < typed.size(); ++i)
    if ((made[i] == "." || made[i] == "..") && typed[i] != made[i])
      return made[i];
  return "";
}

// Which entries an output takes, as typed: every one, those of a -p
// prefix, or one output for each prefix of a -P set.
struct Selection {
  enum Kind { every, prefix, set } kind = every;
  // Kept unconverted, both because --utf-8 may still follow and because messages quote it.
  std::string typed;
};

// An -o as given; its name and prefixes are made once the way values are
// read (--utf-8) is known, wherever it stands.
struct PendingOutput {
  std::string path;
  // A copy taken at the -o, so a later -p or -P leaves this output as it was.
  Selection selection;
};

class Parser {
public:
  Parser(const std::vector<std::string> &args, CommandLine &result)
      : args_(args), result_(result) {}

  bool run(std::string &error) {
    bool optionsEnded = false;
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string &arg = args_[index_];
      bool ok = true;
      if (!optionsEnded && system::asksForHelp(arg))
        result_.help = true;
      else if (!optionsEnded && arg == "-")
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
    if (!threadsTyped_.empty() && !parseThreads(error))
      return false;
    if (result_.quiet && result_.verbose) {
      error = "options '--quiet' and '--verbose' exclude each other";
      return false;
    }
    if (!result_.help && !result_.version && pending_.empty()) {
      error = "no output given (use -o FILE)";
      return false;
    }
    for (Input &input : result_.inputs)
      if (input.kind == Input::entry &&
          !system::valueBytesOf(input.text, result_.utf8Values, input.text, error))
        return false;
    for (const PendingOutput &output : pending_)
      if (!addOutputs(output, error))
        return false;
    if (!outputsAreDistinct(error))
      return false;
    // As sort(1) does: with nothing to read named, standard input is read.
    if (result_.inputs.empty())
      result_.inputs.push_back({Input::standardInput, "-"});
    return true;
  }

private:
  // The long option that `name` spells or begins, as getopt_long() takes
  // it: an exact name, or a beginning that only one name has.
  static bool fullName(const std::string &name, std::string &full, std::string &error) {
    std::vector<std::string> candidates;
    auto consider = [&](const char *option) {
      if (name == option) {
        candidates.assign(1, option);
        return true;
      }
      if (std::string(option).compare(0, name.size(), name) == 0)
        candidates.push_back(option);
      return false;
    };
    bool exact = false;
    for (std::size_t i = 0; i < kOptionCount; ++i)
      if (kOptions[i].longName != nullptr)
        exact = exact || consider(kOptions[i].longName);
    if (candidates.size() == 1 && !name.empty()) {
      full = candidates[0];
      return true;
    }
    if (candidates.empty() || name.empty()) {
      error = "unknown option '--" + name + "'";
      const std::string nearest = nearestName(name);
      if (!nearest.empty())
        error += "; did you mean '--" + nearest + "'?";
    } else {
      error = "option '--" + name + "' is ambiguous; possibilities:";
      for (const std::string &candidate : candidates)
        error += " '--" + candidate + "'";
    }
    return false;
  }

  // The long option that `name` is a slip of the fingers away from: at
  // most two letters typed wrong, left out, added or swapped with the next
  // (optimal string alignment distance), and nearer than any other; empty
  // when there is none.
  static std::string nearestName(const std::string &name) {
    std::string nearest;
    std::size_t best = 3;
    bool tied = false;
    auto consider = [&](const std::string &option) {
      const std::size_t distance = slipsBetween(name, option);
      if (distance < best) {
        best = distance;
        nearest = option;
        tied = false;
      } else if (distance == best) {
        tied = true;
      }
    };
    for (std::size_t i = 0; i < kOptionCount; ++i)
      if (kOptions[i].longName != nullptr)
        consider(kOptions[i].longName);
    return tied ? "" : nearest;
  }

  static std::size_t slipsBetween(const std::string &a, const std::string &b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
      d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
      d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[a.size()][b.size()];
  }

  bool parseLong(const std::string &body, std::string &error) {
    const std::size_t equals = body.find('=');
    std::string name;
    if (!fullName(body.substr(0, equals), name, error))
      return false;
    const Option &option = *optionCalled(name);
    if (option.valueName != nullptr) {
      if (equals != std::string::npos) {
        record(option.shortName, body.substr(equals + 1));
        return true;
      }
      return takeNext("--" + name, option.shortName, error);
    }
    if (equals != std::string::npos) {
      error = "option '--" + name + "' takes no value";
      return false;
    }
    result_.*option.flag = true;
    return true;
  }

  // -su, -o FILE, -oFILE, -sufile.ini
  bool parseShortGroup(const std::string &arg, std::string &error) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char name = arg[i];
      // A value option ends the group, as the rest of the argument is its value: "-suoout.ini"
      // sets s and u, then records "out.ini" for o.
      if (takesValue(name)) {
        if (i + 1 < arg.size()) {
          record(name, arg.substr(i + 1));
          return true;
        }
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
    const Option *option = optionCalled(name);
    return option != nullptr && option->valueName != nullptr;
  }

  bool takeNext(const std::string &spelled, char name, std::string &error) {
    // The next argument is taken whatever it looks like, which lets "-o -" name standard output.
    if (index_ + 1 >= args_.size()) {
      error = "option '" + spelled + "' needs a value";
      return false;
    }
    // Advancing the index here makes the loop in run() skip the value.
    record(name, args_[++index_]);
    return true;
  }

  // A value option as given; entries and outputs are made at the end.
  void record(char name, const std::string &value) {
    if (name == 'e') {
      result_.inputs.push_back({Input::entry, value});
    } else if (name == 'i') {
      result_.inputs.push_back({Input::iniFile, value});
    } else if (name == 'p') {
      selection_ = {Selection::prefix, value};
    } else if (name == 'P') {
      selection_ = {Selection::set, value};
    } else if (name == 'j') {
      threadsTyped_ = value;
    } else {
      pending_.push_back({value, selection_});
    }
  }

  // The last -j, a count of threads from 1 to kMostThreads.
  bool parseThreads(std::string &error) {
    constexpr std::size_t kMostThreads = 1024;
    std::size_t threads = 0;
    bool digits = threadsTyped_.find_first_not_of("0123456789") == std::string::npos;
    for (std::size_t i = 0; digits && i < threadsTyped_.size(); ++i) {
      threads = threads * 10 + static_cast<std::size_t>(threadsTyped_[i] - '0');
      digits = threads <= kMostThreads;
    }
    if (!digits || threads == 0) {
      error = "invalid number of threads '" + threadsTyped_ + "' (from 1 to " +
              std::to_string(kMostThreads) + ")";
      return false;
    }
    result_.threads = threads;
    return true;
  }

  // The outputs that one -o stands for.
  bool addOutputs(const PendingOutput &output, std::string &error) {
    std::string bytes;
    if (!system::valueBytesOf(output.selection.typed, result_.utf8Values, bytes, error))
      return false;
    if (output.selection.kind != Selection::set) {
      result_.outputs.push_back({output.path, bytes});
      return true;
    }
    std::vector<std::string> prefixes;
    if (!parsePrefixSet(bytes, output.selection.typed, prefixes, error))
      return false;
    if (output.path.find("{}") == std::string::npos || output.path == "-") {
      error = "with --prefixes, the output '" + output.path + "' needs {} in its name";
      return false;
    }
    result_.splits.push_back({output.path});
    for (const std::string &prefix : prefixes) {
      std::string name;
      const bool named = system::nameOfValueBytes(prefix, result_.utf8Values, name);
      const char byte = named ? system::byteNoFileNameHolds(name) : prefix[0];
      if (!named || byte != 0) {
        error = "the prefix '" + (named ? name : prefix) + "' cannot stand for {} in '" +
                output.path + "': no file name holds " + describe(byte);
        return false;
      }
      const std::string path = withPrefix(output.path, name);
      const std::string step = folderStepMadeBy(output.path, path);
      if (!step.empty()) {
        error = "the prefix '" + name + "' cannot stand for {} in '" + output.path +
                "': it makes '" + path + "' name the folder '" + step + "'";
        return false;
      }
      result_.outputs.push_back({path, prefix, result_.splits.size()});
    }
    return true;
  }

  // Two outputs that are one file would overwrite each other, and one of
  // them would be lost without a word: by name as the system compares
  // names, or by the file that both name.  Standard output takes them all.
  bool outputsAreDistinct(std::string &error) const {
    std::map<std::string, std::size_t> spellings, files;
    for (std::size_t i = 0; i < result_.outputs.size(); ++i) {
      const std::string &path = result_.outputs[i].path;
      if (path == "-")
        continue;
      const system::OutputName name = system::outputNameOf(path);
      auto same = spellings.emplace(name.spelling, i).first;
      if (same->second == i && !name.file.empty())
        same = files.emplace(name.file, i).first;
      if (same->second != i) {
        error = "the outputs '" + result_.outputs[same->second].path + "' and '" + path +
                "' are one file";
        return false;
      }
    }
    return true;
  }

  // A byte as a message shows it: printable ones as they are, quoted.
  static std::string describe(char byte) {
    // Through unsigned char, so that a byte from 0x80 up prints as two hexadecimal digits and not
    // as a negative number's eight.
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 32 && value < 127)
      return "'" + std::string(1, byte) + "'";
    char code[16];
    std::snprintf(code, sizeof code, "the byte 0x%02X", value);
    return code;
  }

  bool flag(char name) {
    const Option *option = name != 0 ? optionCalled(name) : nullptr;
    if (option == nullptr || option->flag == nullptr)
      return false;
    result_.*option->flag = true;
    return true;
  }

  const std::vector<std::string> &args_;
  CommandLine &result_;
  std::size_t index_ = 0;
  Selection selection_;      // of the last -p or -P
  std::string threadsTyped_; // of the last -j
  std::vector<PendingOutput> pending_;
};

} // namespace

bool parseCommandLine(const std::vector<std::string> &args, CommandLine &result,
                      std::string &error) {
  // Clears what an earlier call left. After a failure the result may be partly filled, so callers
  // should use it only on true.
  result = CommandLine{};
  return Parser(args, result).run(error);
}

} // namespace lexorn::cli
