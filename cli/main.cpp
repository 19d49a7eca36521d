// lexorn: builds INI word files from word files and single entries.  It runs
// the library's own loader and writer, linked in, so that a failure comes
// with the system's reason as the library met it.  Standard output carries
// data only (the INI text of `-o -`); every message goes to standard error.

#include "command_line.h"
#include "interrupts.h"
#include "options.h"
#include "progress.h"
#include "system.h"

#include "iniexport/ini_text_output.h"
#include "iniexport/ini_word_file_reader.h"
#include "iniexport/ini_word_file_writer.h"
#include "lexorn.h"
#include "wordlist/word_list.h"
#include "wordlist/wordfile/standard_input_loader.h"
#include "wordlist/wordfile/word_file_loader.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using lexorn::cli::CommandLine;
using lexorn::cli::Input;
using lexorn::cli::Progress;

// One message on standard error, with the system's reason after it, and the
// system's own code where it gave one.
void report(const char *format, const std::string &name, lexorn::SystemError error = {}) {
  std::fprintf(stderr, "lexorn: ");
  std::fprintf(stderr, format, name.c_str());
  if (error.number != 0)
    std::fprintf(stderr, ": %s%s", std::strerror(error.number),
                 lexorn::cli::system::describeSystemCode(error.code).c_str());
  std::fputc('\n', stderr);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char *entries(std::size_t count) { return count == 1 ? "entry" : "entries"; }

// Standard output as the writer's sink: the bytes exactly as given.
int writeToStandardOutput(void *, const char *bytes, std::size_t size) {
  errno = 0;
  if (std::fwrite(bytes, 1, size, stdout) == size)
    return 0;
  return errno != 0 ? errno : EIO;
}

class Run {
public:
  explicit Run(const CommandLine &command)
      : command_(command), progress_(!command.quiet), lent_(lentThreadsFor(command)) {}

  int operator()() {
    load();
    if (status_ != 0 && !command_.keepGoing) {
      std::fprintf(stderr, "lexorn: nothing written, as an input could not be read "
                           "(--keep-going writes anyway)\n");
      return status_;
    }
    tidy();
    const std::vector<lexorn::cli::Output> &outputs = command_.outputs;
    written_.assign(outputs.size(), kNotCounted);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      written_[i] = write(outputs[i]);
      std::vector<std::string> unwritten;
      for (std::size_t later = i + 1; later < outputs.size(); ++later)
        unwritten.push_back(outputs[later].path);
      lexorn::cli::interrupts::endIfInterrupted(unwritten);
    }
    if (command_.verbose)
      for (std::size_t split = 1; split <= command_.splits.size(); ++split)
        tellNoneOf(split);
    return status_;
  }

private:
  void load() {
    for (const Input &input : command_.inputs) {
      if (input.kind == Input::entry) {
        if (!list_.append(input.text.data(), input.text.size())) {
          report("out of memory adding the entry '%s'", input.text);
          status_ = 1;
        }
      } else if (input.kind == Input::iniFile) {
        loadIni(input.text);
      } else if (input.kind == Input::standardInput) {
        loadWords(nullptr);
      } else if (!lexorn::cli::system::kProgramExpandsWordFiles) {
        loadWords(&input.text);
      } else {
        const std::vector<std::string> files = lexorn::cli::system::filesNamedBy(input.text);
        if (files.empty()) {
          report("no word file matches '%s'", input.text);
          status_ = 1;
        }
        for (const std::string &file : files)
          loadWords(&file);
      }
    }
  }

  // A word file, or standard input where `path` is null.
  void loadWords(const std::string *path) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t before = list_.size();
    const std::string name = path == nullptr ? "standard input" : *path;
    const bool typed = path == nullptr && Progress::standardInputIsTerminal();
    if (!typed)
      progress_.begin("reading " + name,
                      path != nullptr ? lexorn::cli::system::fileSize(*path) : 0);
    const lexorn::LoadProgress told{
        [](void *context, std::uint64_t read) { static_cast<Progress *>(context)->advance(read); },
        &progress_};
    const lexorn::LoadResult loaded =
        path == nullptr
            ? lexorn::loadStandardInput(list_, &told)
            : lexorn::loadWordFile(list_, path->c_str(), lexorn::kWordFileBlockBytes, &told);
    progress_.end();
    if (loaded != lexorn::LoadResult::loaded) {
      report("cannot read word file '%s'", name, loaded.error);
      status_ = 1;
    } else {
      tellAdded(name, before, start);
    }
  }

  // With -v, what an input added and how long it took.
  void tellAdded(const std::string &name, std::size_t before,
                 std::chrono::steady_clock::time_point start) {
    if (!command_.verbose)
      return;
    const std::size_t added = list_.size() - before;
    std::fprintf(stderr, "lexorn: %s: %zu %s added in %.3f s\n", name.c_str(), added,
                 entries(added), secondsSince(start));
  }

  void loadIni(const std::string &value) {
    // "-" is standard input, as for word files.
    const std::vector<std::string> files =
        value == "-" ? std::vector<std::string>{value} : lexorn::cli::system::filesNamedBy(value);
    if (files.empty()) {
      report("no INI word file matches '%s'", value);
      status_ = 1;
    }
    for (const std::string &file : files) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t before = list_.size();
      progress_.begin("reading " + file);
      const lexorn::IniReadResult read = file == "-" ? lexorn::readIniStandardInput(list_)
                                                     : lexorn::readIniWordFile(list_, file.c_str());
      progress_.end();
      if (read.kind == lexorn::IniReadResult::malformed) {
        const std::string due = read.dueKey.empty() ? "" : " (the key due was " + read.dueKey + ")";
        std::fprintf(stderr, "lexorn: %s:%zu: %s%s\n", file.c_str(), read.line, read.reason,
                     due.c_str());
        status_ = 1;
      } else if (read.kind != lexorn::IniReadResult::loaded) {
        report("cannot read INI word file '%s'", file, read.error);
        status_ = 1;
      } else {
        tellAdded(file, before, start);
      }
    }
  }

  void tidy() {
    if (command_.sort) {
      const auto start = std::chrono::steady_clock::now();
      progress_.begin("sorting " + std::to_string(list_.size()) + " entries");
      list_.sort(&lent_);
      progress_.end();
      if (command_.verbose)
        std::fprintf(stderr, "lexorn: sorted %zu %s in %.3f s\n", list_.size(),
                     entries(list_.size()), secondsSince(start));
    }
    if (command_.unique) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t before = list_.size();
      progress_.begin("dropping repeats");
      list_.unique(&lent_);
      progress_.end();
      if (command_.verbose) {
        const std::size_t removed = before - list_.size();
        std::fprintf(stderr, "lexorn: unique removed %zu %s in %.3f s\n", removed, entries(removed),
                     secondsSince(start));
      }
    }
  }

  static constexpr std::size_t kNotCounted = static_cast<std::size_t>(-1);

  // With -v, the entries that no output of a -P split took (with -P a-z,
  // every capital).  A prefix that begins with another of the set takes
  // nothing that one does not, so the others' counts add up without a
  // second walk of the list.
  void tellNoneOf(std::size_t split) {
    const std::vector<lexorn::cli::Output> &outputs = command_.outputs;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].split != split)
        continue;
      bool covered = false;
      for (std::size_t j = 0; j < outputs.size() && !covered; ++j)
        covered = j != i && outputs[j].split == split &&
                  outputs[j].prefix.size() < outputs[i].prefix.size() &&
                  outputs[i].prefix.compare(0, outputs[j].prefix.size(), outputs[j].prefix) == 0;
      if (covered)
        continue;
      if (written_[i] == kNotCounted)
        return; // a write that failed: its count is not known
      taken += written_[i];
    }
    const std::size_t none = list_.size() - taken;
    std::fprintf(stderr, "lexorn: %s: %zu %s begin with none of its prefixes\n",
                 command_.splits[split - 1].pattern.c_str(), none, none == 1 ? "entry" : "entries");
  }

  // Writes one output: the entries it took, or kNotCounted where it failed.
  std::size_t write(const lexorn::cli::Output &output) {
    const auto start = std::chrono::steady_clock::now();
    const bool toStandardOutput = output.path == "-";
    const std::string name = toStandardOutput ? "standard output" : output.path;
    if (!toStandardOutput)
      for (const std::string &left : lexorn::cli::system::temporaryFilesLeftBeside(output.path))
        std::fprintf(stderr,
                     "lexorn: '%s' is left from a write of '%s' that was cut short; remove it "
                     "once no write of that file runs\n",
                     left.c_str(), output.path.c_str());
    progress_.begin("writing " + name);
    lexorn::ExportResult result;
    const lexorn::cli::interrupts::DuringWrite writing(name);
    if (toStandardOutput) {
      lexorn::cli::system::useBinaryStandardOutput();
      const lexorn::TextSink sink{writeToStandardOutput, nullptr};
      result =
          lexorn::writeIniText(list_, output.prefix.data(), output.prefix.size(), sink, &lent_);
      if (std::fflush(stdout) != 0 && result.kind == lexorn::ExportResult::written)
        result = {lexorn::ExportResult::writeFailed, 0, errno != 0 ? errno : EIO};
    } else {
      result = lexorn::writeIniWordFile(list_, output.path.c_str(), output.prefix.data(),
                                        output.prefix.size(), &lent_);
    }
    progress_.end();
    std::size_t taken = kNotCounted;
    switch (result.kind) {
    case lexorn::ExportResult::written:
      taken = result.count;
      if (command_.verbose)
        std::fprintf(stderr, "%s: %lu %s written in %.3f s\n", name.c_str(),
                     static_cast<unsigned long>(result.count), entries(result.count),
                     secondsSince(start));
      else if (!command_.quiet)
        std::fprintf(stderr, "%s: %lu %s\n", name.c_str(), static_cast<unsigned long>(result.count),
                     entries(result.count));
      break;
    case lexorn::ExportResult::nothingSelected:
      taken = 0;
      if (!command_.quiet)
        std::fprintf(stderr, "%s: no entry begins with \"%s\"; file left untouched\n", name.c_str(),
                     output.prefix.c_str());
      break;
    case lexorn::ExportResult::emptyList:
      report("'%s' not written: the word list is empty", name);
      status_ = 1;
      break;
    default:
      if (const std::string device = lexorn::cli::system::deviceNamedBy(output.path);
          !device.empty() && !toStandardOutput)
        report(
            ("cannot write '%s': it names " + device + ", a device of Windows, not a file").c_str(),
            name);
      else
        report("cannot write '%s'", name, result.error);
      status_ = 1;
    }
    return taken;
  }

  // The threads that the sort may take: -j, or as many as help on the
  // processors that the program may run on.
  static lexorn::LentThreads lentThreadsFor(const CommandLine &command) {
    constexpr std::size_t kMostThatHelp = 8;
    std::size_t threads = command.threads;
    if (threads == 0) {
      threads = lexorn::cli::system::processorsAvailable();
      threads = threads < kMostThatHelp ? threads : kMostThatHelp;
    }
    return lexorn::LentThreads{
        [](void *, std::size_t tasks, void (*task)(void *, std::size_t), void *context) {
          lexorn::cli::system::runTogether(tasks, task, context);
        },
        nullptr, threads};
  }

  const CommandLine &command_;
  Progress progress_;
  const lexorn::LentThreads lent_;
  lexorn::WordList list_;
  std::vector<std::size_t> written_; // entries each output took
  int status_ = 0;
};

int runProgram(const std::vector<std::string> &args) {
#if defined(SIGXFSZ)
  // Past a file-size limit a write fails with "File too large", which the
  // program reports, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  lexorn::cli::interrupts::install();
  CommandLine command;
  std::string error;
  if (!lexorn::cli::parseCommandLine(args, command, error)) {
    std::fprintf(stderr, "lexorn: %s\nTry 'lexorn --help' for more information.\n", error.c_str());
    return 2;
  }
  if (command.help) {
    std::fputs(lexorn::cli::usageText().c_str(), stdout);
    return 0;
  }
  if (command.version) {
    std::printf("lexorn %d.%d.%d\n", LEXORN_VERSION_MAJOR, LEXORN_VERSION_MINOR,
                LEXORN_VERSION_PATCH);
    return 0;
  }
  return Run(command)();
}

} // namespace

// Windows hands the program its arguments as Unicode through wmain().
#if defined(_WIN32)
int wmain(int argc, wchar_t **argv) {
#else
int main(int argc, char **argv) {
#endif
  return runProgram(
      lexorn::cli::system::argumentsOf(argc, reinterpret_cast<const void *const *>(argv)));
}
