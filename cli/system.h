#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the program asks of the system it runs on, one file per platform
// (system_posix.cpp, system_win.cpp).  On Windows the program takes its
// arguments as Unicode and holds every name as UTF-8, which the file calls
// turn into the system's wide form; elsewhere names are the bytes given.
namespace lexorn::cli::system {

// The program's arguments after its name, and the file code told how they
// spell names.
std::vector<std::string> argumentsOf(int count, const void *const *arguments);

// The files that an input argument names: the file of that name where there
// is one, else, for a pattern, every file that it matches, in order; none
// for a pattern that matches nothing.
std::vector<std::string> filesNamedBy(const std::string &value);

// Whether a word-file argument is expanded by the program (on Windows, where
// no shell does it) or was expanded already, by the shell.
extern const bool kProgramExpandsWordFiles;

// The size of a regular file, or 0.
std::uint64_t fileSize(const std::string &path);

// The bytes that a -e, -p or -P value stands for: on Windows in the ANSI code
// page, or as UTF-8 where `utf8`; false, with the reason, for a character
// that the code page cannot hold.  Elsewhere the value's own bytes.
bool valueBytesOf(const std::string &argument, bool utf8, std::string &bytes, std::string &error);

// How the bytes of a prefix are spelled in a file name, the inverse of
// valueBytesOf(); false where they spell no name.
bool nameOfValueBytes(const std::string &bytes, bool utf8, std::string &name);

// A byte that no file name on this system may hold, or 0.
char byteNoFileNameHolds(const std::string &name);

// Whether an argument asks for help the system's own way (Windows: /?).
bool asksForHelp(const std::string &argument);

// The device that a path names instead of a file (Windows: CON, NUL, COM1
// and the rest, in any case and with any extension, as "con.ini"), or empty.
std::string deviceNamedBy(const std::string &path);

// Whether `byte` separates the parts of a path ('/', and '\\' on Windows).
bool isPathSeparator(char byte);

// What tells two output names apart as the system does: `spelling`, the
// name as the system compares names (on Windows case-blind, with the dots
// and spaces that end a part dropped; its folder resolved where it exists),
// and `file`, the identity of the file it names where there is one, else
// empty.  Two names with either one equal are one file.
struct OutputName {
  std::string spelling;
  std::string file;
};
OutputName outputNameOf(const std::string &path);

// The temporary files that an earlier write of `path` left beside it when
// it was cut short (killed, or interrupted twice): files of the name the
// library gives them, of this user where files have owners, as paths.
std::vector<std::string> temporaryFilesLeftBeside(const std::string &path);

// The system's own code beside a failure's errno reason, as text for the
// end of the message (on Windows " (Windows error N)"), or nothing for 0.
std::string describeSystemCode(unsigned long code);

// The processors that the program may run on (its affinity), at least 1.
std::size_t processorsAvailable();

// Calls task(context, i) for every i below `tasks`, each on a thread of its
// own but the first, which runs on the caller's, and returns once all have
// returned.  A thread that cannot be started leaves its task to the
// caller's thread, after the first.
void runTogether(std::size_t tasks, void (*task)(void *context, std::size_t i), void *context);

// Standard output takes the text's bytes as they are (Windows would double
// the CR of every CR LF in text mode).
void useBinaryStandardOutput();

} // namespace lexorn::cli::system
