// lexorn: builds INI word files from word files and single entries.  It uses
// only the library's exported functions, with the library's code linked in,
// so that it is one file that runs from anywhere.

#include "command_line.h"
#include "failure_reason.h"

#include "lexorn.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One message on standard error, with the system's reason after it when
// there is one.
void report(const char *format, const std::string &name, const std::string &why = "") {
  std::fprintf(stderr, "lexorn: ");
  std::fprintf(stderr, format, name.c_str());
  if (!why.empty())
    std::fprintf(stderr, ": %s", why.c_str());
  std::fputc('\n', stderr);
}

int run(const lexorn::cli::CommandLine &command) {
  using lexorn::cli::Input;
  int status = 0;
  // Whether the list is known to hold an entry: a result of -1 then means
  // that the output could not be written, not that there was nothing to write.
  bool holdsEntries = false;

  clear();
  for (const Input &input : command.inputs) {
    if (input.kind == Input::entry) {
      if (append(input.text.c_str()) == 1) {
        holdsEntries = true;
      } else {
        report("out of memory adding the entry '%s'", input.text);
        status = 1;
      }
    } else if (appendFromFile(input.text.c_str()) != 1) {
      report("cannot read word file '%s'", input.text, lexorn::cli::whyUnreadable(input.text));
      status = 1;
    }
  }
  if (command.sort)
    sort();
  if (command.unique)
    unique();

  for (const lexorn::cli::Output &output : command.outputs) {
    const int32_t written = makeLexorn(output.path.c_str(), output.prefix.c_str());
    if (written > 0) {
      holdsEntries = true;
      std::printf("%s: %ld %s\n", output.path.c_str(), static_cast<long>(written),
                  written == 1 ? "entry" : "entries");
    } else if (written == 0) {
      holdsEntries = true;
      std::printf("%s: no entry begins with \"%s\"; file left untouched\n", output.path.c_str(),
                  output.prefix.c_str());
    } else {
      // With no reason to be found at the path, a list not known to hold
      // entries was empty.
      const std::string why = lexorn::cli::whyUnwritable(output.path, output.prefix);
      if (holdsEntries || !why.empty())
        report("cannot write '%s'", output.path, why);
      else
        report("'%s' not written: the word list is empty", output.path);
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  lexorn::cli::CommandLine command;
  std::string error;
  if (!lexorn::cli::parseCommandLine(args, command, error)) {
    std::fprintf(stderr, "lexorn: %s\nTry 'lexorn --help' for more information.\n", error.c_str());
    return 2;
  }
  if (command.help) {
    std::fputs(lexorn::cli::kUsage, stdout);
    return 0;
  }
  if (command.version) {
    std::printf("lexorn %d.%d.%d\n", LEXORN_VERSION_MAJOR, LEXORN_VERSION_MINOR,
                LEXORN_VERSION_PATCH);
    return 0;
  }
  return run(command);
}
