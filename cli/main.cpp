// lexorn: builds INI word files from word files and single entries.  It runs
// the library's own loader and writer, linked in, so that a failure comes
// with the system's reason as the library met it.

#include "command_line.h"

#include "iniexport/ini_word_file_writer.h"
#include "lexorn.h"
#include "wordlist/word_file_loader.h"
#include "wordlist/word_list.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One message on standard error, with the system's reason after it.
void report(const char *format, const std::string &name, int error = 0) {
  std::fprintf(stderr, "lexorn: ");
  std::fprintf(stderr, format, name.c_str());
  if (error != 0)
    std::fprintf(stderr, ": %s", std::strerror(error));
  std::fputc('\n', stderr);
}

int run(const lexorn::cli::CommandLine &command) {
  using lexorn::cli::Input;
  int status = 0;
  lexorn::WordList list;
  for (const Input &input : command.inputs) {
    if (input.kind == Input::entry) {
      if (!list.append(input.text.data(), input.text.size())) {
        report("out of memory adding the entry '%s'", input.text);
        status = 1;
      }
    } else {
      const lexorn::LoadResult loaded = lexorn::loadWordFile(list, input.text.c_str());
      if (loaded != lexorn::LoadResult::loaded) {
        report("cannot read word file '%s'", input.text, loaded.error);
        status = 1;
      }
    }
  }
  if (command.sort)
    list.sort();
  if (command.unique)
    list.unique();

  for (const lexorn::cli::Output &output : command.outputs) {
    const lexorn::ExportResult result = lexorn::writeIniWordFile(
        list, output.path.c_str(), output.prefix.data(), output.prefix.size());
    switch (result.kind) {
    case lexorn::ExportResult::written:
      std::printf("%s: %lu %s\n", output.path.c_str(), static_cast<unsigned long>(result.count),
                  result.count == 1 ? "entry" : "entries");
      break;
    case lexorn::ExportResult::nothingSelected:
      std::printf("%s: no entry begins with \"%s\"; file left untouched\n", output.path.c_str(),
                  output.prefix.c_str());
      break;
    case lexorn::ExportResult::emptyList:
      report("'%s' not written: the word list is empty", output.path);
      status = 1;
      break;
    default:
      report("cannot write '%s'", output.path, result.error);
      status = 1;
    }
    // The program's lines follow the text in order where both go to one
    // descriptor (-o /dev/stdout).
    std::fflush(stdout);
  }
  return status;
}

} // namespace

int main(int argc, char **argv) {
#if defined(SIGXFSZ)
  // Past a file-size limit a write fails with "File too large", which the
  // program reports, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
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
