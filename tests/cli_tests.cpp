// The lexorn program, run as a user runs it: arguments in, exit status,
// messages and written files out.

#include "options.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lexorn::testing {
namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
  std::string rawOut; // the bytes of standard output, CRs and all
};

#if defined(_WIN32)

// The program lies beside this test program.
std::string programPath() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self(path, size);
  return self.substr(0, self.find_last_of("\\/") + 1) + "lexorn.exe";
}

// One argument quoted as the C runtime splits a command line.
std::string quoted(const std::string &arg) {
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, '\\');
  return result + "\"";
}

// Text-mode output ends its lines with CR LF on Windows.
std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// An argument that starts with `unquotedMark` goes on the command line as it
// is, unquoted, as a user types a wildcard.
constexpr char unquotedMark = '\x01';

// UTF-8 as the system's wide text, as a Unicode command line and file names
// reach the system.
std::wstring wide(const std::string &utf8) {
  std::wstring text(utf8.size() + 1, L'\0');
  text.resize(static_cast<std::size_t>(MultiByteToWideChar(
                  CP_UTF8, 0, utf8.c_str(), -1, text.data(), static_cast<int>(text.size()))) -
              1);
  return text;
}

// The arguments are UTF-8, and reach the program as Unicode.
ProgramRun runLexorn(const TempDir &dir, const std::vector<std::string> &args) {
  std::string commandLine = quoted(programPath());
  for (const std::string &arg : args)
    commandLine += " " + (!arg.empty() && arg[0] == unquotedMark ? arg.substr(1) : quoted(arg));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string outPath = dir.file("stdout.txt"), errPath = dir.file("stderr.txt");
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring line = wide(commandLine);
  DWORD status = static_cast<DWORD>(-1);
  // Under Wine a start now and then fails while many tests run at once;
  // the program itself has not run then, so it is started again.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wide(dir.path()).c_str(), &startup, &process) != 0;
    if (!started) {
      startError = GetLastError();
      Sleep(200);
    }
  }
  if (!started)
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << startError;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out);
  CloseHandle(err);
  ProgramRun run{static_cast<int>(status), withoutCr(readFile(outPath)),
                 withoutCr(readFile(errPath)), readFile(outPath)};
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

#else

std::string quoted(const std::string &arg) {
  std::string result = "'";
  for (char c : arg)
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// `shell` goes before the program: settings of the shell that starts it.
ProgramRun runLexorn(const TempDir &dir, const std::vector<std::string> &args,
                     const std::string &shell = "",
                     const std::string &program = LEXORN_PROGRAM_PATH) {
  std::string command = "cd " + quoted(dir.path()) + " && " + shell + quoted(program);
  for (const std::string &arg : args)
    command += " " + quoted(arg);
  command += " >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir.file("stdout.txt")),
                 readFile(dir.file("stderr.txt")), readFile(dir.file("stdout.txt"))};
  std::remove(dir.file("stdout.txt").c_str());
  std::remove(dir.file("stderr.txt").c_str());
  return run;
}

#endif

struct CliCase {
  const char *name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::string>> files; // written files and their bytes
};

void PrintTo(const CliCase &c, std::ostream *out) { *out << c.name; }

const char kUsageLine[] = "Try 'lexorn --help' for more information.\n";

// Standard output carries data only: every line below is on standard error.
const CliCase kCliCases[] = {
    {"SortUniqueWithPrefixes",
     {"-su", "fruit.txt", "-o", "all.ini", "-p", "a", "--output=a.ini", "--prefix=q", "-oq.ini"},
     0,
     "",
     "all.ini: 4 entries\na.ini: 2 entries\nq.ini: no entry begins with \"q\"; file left "
     "untouched\n",
     {{"all.ini", "[word]\r\n0=\"Pear\"\r\n1=\"apple\"\r\n2=\"avocado\"\r\n3=\"pear\"\r\n"},
      {"a.ini", "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n"}}},
    {"InputsInTheOrderGiven",
     {"-e", "z", "fruit.txt", "--entry=a b", "-e", "", "-o", "out.ini"},
     0,
     "",
     "out.ini: 8 entries\n",
     {{"out.ini", "[word]\r\n0=\"z\"\r\n1=\"pear\"\r\n2=\"apple\"\r\n3=\"Pear\"\r\n4=\"apple\"\r\n"
                  "5=\"avocado\"\r\n6=\"a b\"\r\n7=\"\"\r\n"}}},
    {"SortWithoutUnique",
     {"--sort", "-e", "b", "-e", "a", "-e", "b", "-o", "o.ini"},
     0,
     "",
     "o.ini: 3 entries\n",
     {{"o.ini", "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n2=\"b\"\r\n"}}},
    {"OneEntry",
     {"-e", "x", "-o", "o.ini"},
     0,
     "",
     "o.ini: 1 entry\n",
     {{"o.ini", "[word]\r\n0=\"x\"\r\n"}}},
    {"QuietWritesNoLine",
     {"-q", "-e", "x", "-o", "o.ini", "-p", "z", "-o", "q.ini"},
     0,
     "",
     "",
     {{"o.ini", "[word]\r\n0=\"x\"\r\n"}}},
    {"PrefixSetOneFileEach",
     {"-su", "fruit.txt", "-e", "banana", "--prefixes=a-c,Pe,q", "-o", "f-{}.ini", "-p", "", "-o",
      "all.ini"},
     0,
     "",
     "f-a.ini: 2 entries\nf-b.ini: 1 entry\nf-c.ini: no entry begins with \"c\"; file left "
     "untouched\nf-Pe.ini: 1 entry\nf-q.ini: no entry begins with \"q\"; file left "
     "untouched\nall.ini: 5 entries\n",
     {{"f-a.ini", "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n"},
      {"f-b.ini", "[word]\r\n0=\"banana\"\r\n"},
      {"f-Pe.ini", "[word]\r\n0=\"Pear\"\r\n"},
      {"all.ini", "[word]\r\n0=\"Pear\"\r\n1=\"apple\"\r\n2=\"avocado\"\r\n3=\"banana\"\r\n"
                  "4=\"pear\"\r\n"}}},
    // An input that cannot be read stops every output, as sort(1) does.
    {"UnreadableInputWritesNothing",
     {"missing.txt", "-e", "x", ".", "-o", "o.ini", "-o", "q.ini"},
     1,
     "",
     "lexorn: cannot read word file 'missing.txt': No such file or directory\n"
     "lexorn: cannot read word file '.': Is a directory\n"
     "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n",
     {}},
    {"KeepGoingWritesTheRest",
     {"--keep-going", "missing.txt", "-e", "x", "-o", "o.ini"},
     1,
     "",
     "lexorn: cannot read word file 'missing.txt': No such file or directory\no.ini: 1 entry\n",
     {{"o.ini", "[word]\r\n0=\"x\"\r\n"}}},
    {"UnwritableOutput",
     {"-e", "x", "-o", "no/such/dir.ini", "-o", "ok.ini"},
     1,
     "",
     "lexorn: cannot write 'no/such/dir.ini': No such file or directory\nok.ini: 1 entry\n",
     {{"ok.ini", "[word]\r\n0=\"x\"\r\n"}}},
    {"EmptyList",
     {"empty.txt", "-o", "o.ini"},
     1,
     "",
     "lexorn: 'o.ini' not written: the word list is empty\n",
     {}},
    {"OutputIsAFolder",
     {"-e", "x", "-o", "."},
     1,
     "",
     "lexorn: cannot write '.': Is a directory\n",
     {}},
    {"DoubleDashEndsOptions",
     {"-o", "o.ini", "--", "-e"},
     1,
     "",
     "lexorn: cannot read word file '-e': No such file or directory\n"
     "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n",
     {}},
    {"AbbreviatedLongOptions",
     {"--so", "--un", "--ent=b", "--entry", "a", "-e", "b", "--out=o.ini"},
     0,
     "",
     "o.ini: 2 entries\n",
     {{"o.ini", "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n"}}},
    {"AmbiguousLongOption",
     {"--ver", "-e", "x", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n") +
         kUsageLine,
     {}},
    {"UnknownLongOptionWithAValue",
     {"--outfile=o.ini", "-e", "x"},
     2,
     "",
     std::string("lexorn: unknown option '--outfile'\n") + kUsageLine,
     {}},
    {"EveryPlaceholderTakesThePrefix",
     {"-e", "ab", "-e", "b", "-P", "a,b", "-o", "{}-{}.ini"},
     0,
     "",
     "a-a.ini: 1 entry\nb-b.ini: 1 entry\n",
     {{"a-a.ini", "[word]\r\n0=\"ab\"\r\n"}, {"b-b.ini", "[word]\r\n0=\"b\"\r\n"}}},
    {"PrefixThatNoFileNameHolds",
     {"-e", "x", "-P", "a,/", "-o", "{}.ini"},
     2,
     "",
     std::string("lexorn: the prefix '/' cannot stand for {} in '{}.ini': no file name holds "
                 "'/'\n") +
         kUsageLine,
     {}},
    {"RangeEndOfMoreThanOneByte",
     {"--utf-8", "-e", "x", "-P", "a-\xc3\xa9", "-o", "{}.ini"},
     2,
     "",
     std::string("lexorn: a range in 'a-\xc3\xa9' ends in a character of more than one byte; "
                 "ranges are of single bytes\n") +
         kUsageLine,
     {}},
    {"RangeWhoseStartIsLonger",
     {"-e", "x", "-P", "aa-ab", "-o", "{}.ini"},
     2,
     "",
     std::string("lexorn: a range in 'aa-ab' has an end of more than one byte; ranges are of "
                 "single bytes\n") +
         kUsageLine,
     {}},
    {"RangeWhoseEndIsLonger",
     {"-e", "x", "-P", "a,a-bc", "-o", "{}.ini"},
     2,
     "",
     std::string("lexorn: a range in 'a,a-bc' has an end of more than one byte; ranges are of "
                 "single bytes\n") +
         kUsageLine,
     {}},
    {"DashesThatBeginOrEndAPrefix",
     {"-e", "a-", "-e", "-b", "-P", "a-,-b", "-o", "{}.ini"},
     0,
     "",
     "a-.ini: 1 entry\n-b.ini: 1 entry\n",
     {{"a-.ini", "[word]\r\n0=\"a-\"\r\n"}, {"-b.ini", "[word]\r\n0=\"-b\"\r\n"}}},
    {"PrefixThatNamesTheFolderAbove",
     {"-e", "x", "-P", "a,..", "-o", "o/{}/w.ini"},
     2,
     "",
     std::string("lexorn: the prefix '..' cannot stand for {} in 'o/{}/w.ini': it makes "
                 "'o/../w.ini' name the folder '..'\n") +
         kUsageLine,
     {}},
    {"PrefixThatNamesTheFolderItself",
     {"-e", "x", "-P", ".", "-o", "{}/o.ini"},
     2,
     "",
     std::string("lexorn: the prefix '.' cannot stand for {} in '{}/o.ini': it makes "
                 "'./o.ini' name the folder '.'\n") +
         kUsageLine,
     {}},
    {"IniFileThatIsNot",
     {"--ini", "fruit.txt", "-e", "x", "-o", "o.ini"},
     1,
     "",
     "lexorn: fruit.txt:1: the first line is not [word]\n"
     "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n",
     {}},
    {"NoOutput",
     {"fruit.txt"},
     2,
     "",
     std::string("lexorn: no output given (use -o FILE)\n") + kUsageLine,
     {}},
    {"UnknownLongOption",
     {"--frobnicate", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: unknown option '--frobnicate'\n") + kUsageLine,
     {}},
    {"MistypedLongOption",
     {"-e", "x", "--outptu=o.ini"},
     2,
     "",
     std::string("lexorn: unknown option '--outptu'; did you mean '--output'?\n") + kUsageLine,
     {}},
    {"IniKeyOutOfOrderNamesTheKeyDue",
     {"--ini", "keys.ini", "-o", "o.ini"},
     1,
     "",
     "lexorn: keys.ini:3: a key out of order (the key due was 1)\n"
     "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n",
     {}},
    {"UnknownShortOption",
     {"-sx", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: unknown option '-x'\n") + kUsageLine,
     {}},
    {"MissingValue",
     {"-e", "x", "-o"},
     2,
     "",
     std::string("lexorn: option '-o' needs a value\n") + kUsageLine,
     {}},
    {"FlagWithValue",
     {"--sort=yes", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: option '--sort' takes no value\n") + kUsageLine,
     {}},
    {"PrefixSetWithoutItsPlace",
     {"-e", "x", "-P", "a-c", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: with --prefixes, the output 'o.ini' needs {} in its name\n") + kUsageLine,
     {}},
    {"PrefixRangeBackwards",
     {"-e", "x", "-P", "z-a", "-o", "{}.ini"},
     2,
     "",
     std::string("lexorn: a range in 'z-a' runs backwards\n") + kUsageLine,
     {}},
    {"QuietAndVerbose",
     {"-q", "-v", "-e", "x", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: options '--quiet' and '--verbose' exclude each other\n") + kUsageLine,
     {}},
    {"ThreadsGiven",
     {"-su", "-j", "3", "fruit.txt", "--threads=1", "-o", "o.ini"},
     0,
     "",
     "o.ini: 4 entries\n",
     {{"o.ini", "[word]\r\n0=\"Pear\"\r\n1=\"apple\"\r\n2=\"avocado\"\r\n3=\"pear\"\r\n"}}},
    {"NoThreads",
     {"-su", "-j0", "fruit.txt", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: invalid number of threads '0' (from 1 to 1024)\n") + kUsageLine,
     {}},
    {"ThreadsNotANumber",
     {"-su", "--threads=2x", "fruit.txt", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: invalid number of threads '2x' (from 1 to 1024)\n") + kUsageLine,
     {}},
    {"TooManyThreads",
     {"-su", "-j", "99999999999999999999", "fruit.txt", "-o", "o.ini"},
     2,
     "",
     std::string("lexorn: invalid number of threads '99999999999999999999' (from 1 to 1024)\n") +
         kUsageLine,
     {}},
    {"Version", {"--version"}, 0, "lexorn " LEXORN_VERSION_TEXT "\n", "", {}},
};

class CliCases : public ::testing::TestWithParam<CliCase> {};

// The messages as every platform gives them: without the system's own code
// that Windows adds after a reason (" (Windows error 2)"), which a test of
// its own checks.
std::string withoutSystemCodes(std::string text) {
  const std::string head = " (Windows error ";
  for (std::size_t at; (at = text.find(head)) != std::string::npos;)
    text.erase(at, text.find(')', at) + 1 - at);
  return text;
}

TEST_P(CliCases, ExitStatusMessagesAndFiles) {
  const CliCase &c = GetParam();
  TempDir dir;
  writeFile(dir.file("fruit.txt"), "pear\r\napple\r\nPear\r\napple\r\navocado\r\n");
  writeFile(dir.file("empty.txt"), "\r\n");
  writeFile(dir.file("q.ini"), "old");
  writeFile(dir.file("keys.ini"), "[word]\r\n0=\"a\"\r\n5=\"b\"\r\n");

  const ProgramRun run = runLexorn(dir, c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(withoutSystemCodes(run.err), c.err);
  for (const auto &file : c.files)
    EXPECT_EQ(readFile(dir.file(file.first)), file.second) << file.first;
  EXPECT_EQ(readFile(dir.file("q.ini")), "old") << "an output that selects nothing stays";
  if (c.status != 0 && c.files.empty()) {
    EXPECT_FALSE(fileExists(dir.file("o.ini")));
  }
}

INSTANTIATE_TEST_SUITE_P(Lexorn, CliCases, ::testing::ValuesIn(kCliCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --help names every option of the program's table, as it is called, and
// every option it names is one of them.
TEST(Cli, HelpDescribesEveryOption) {
  TempDir dir;
  const ProgramRun run = runLexorn(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: lexorn [OPTION]...", 0), 0u) << run.out;
  std::size_t options = 0;
  for (std::size_t i = 0; i < cli::kOptionCount; ++i) {
    const cli::Option &option = cli::kOptions[i];
    if (option.longName == nullptr)
      continue;
    ++options;
    std::string called = std::string("--") + option.longName;
    if (option.valueName != nullptr)
      called += std::string("=") + option.valueName;
    if (option.shortName != 0)
      called = std::string("-") + option.shortName + ", " + called;
    EXPECT_NE(run.out.find("  " + called + " "), std::string::npos) << called;
  }
  EXPECT_GT(options, 0u);
  EXPECT_NE(run.out.find("\n  --  "), std::string::npos) << "the end of the options";
}

#if !defined(_WIN32)
// Every long option that --help shows is in the manual page, and the other
// way round, and they are the table's.
TEST(Cli, ManualPageMatchesHelp) {
  TempDir dir;
  const std::string help = runLexorn(dir, {"--help"}).out;
  std::string manual = readFile(LEXORN_MANUAL_PATH);
  std::string unescaped;
  for (std::size_t i = 0; i < manual.size(); ++i)
    if (!(manual[i] == '\\' && i + 1 < manual.size() && manual[i + 1] == '-'))
      unescaped += manual[i];
  auto longOptions = [](const std::string &text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 ||
                                   (text[end] == '-' && end + 1 < text.size() &&
                                    std::isalnum(static_cast<unsigned char>(text[end + 1])) != 0)))
        ++end;
      if (end > at + 2)
        found.push_back(text.substr(at, end - at));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  };
  EXPECT_EQ(longOptions(help), longOptions(unescaped));
  // Every option of the table, and --verb, the shortening that both give as an example.
  std::vector<std::string> table = {"--verb"};
  for (std::size_t i = 0; i < cli::kOptionCount; ++i)
    if (cli::kOptions[i].longName != nullptr)
      table.push_back(std::string("--") + cli::kOptions[i].longName);
  std::sort(table.begin(), table.end());
  EXPECT_EQ(longOptions(help), table);
}
#endif

// -o - writes the INI text to standard output byte for byte: CR LF as they
// are, with no text mode adding a CR on Windows; the line that counts it goes
// to standard error.
TEST(Cli, TextToStandardOutputExactly) {
  TempDir dir;
  const ProgramRun run = runLexorn(dir, {"-e", "x", "-e", "two\nlines", "-o", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.rawOut, "[word]\r\n0=\"x\"\r\n1=\"two\r\nlines\"\r\n");
  EXPECT_EQ(run.err, "standard output: 2 entries\n");
}

// Whether two files hold the same bytes, read a piece at a time: a test
// process that held large files whole would stay large, and its forked
// children with it, which the tests of peak memory would count.
bool sameFileBytes(const std::string &a, const std::string &b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  char pieceA[1 << 16], pieceB[1 << 16];
  while (first && second) {
    first.read(pieceA, sizeof pieceA);
    second.read(pieceB, sizeof pieceB);
    if (first.gcount() != second.gcount() ||
        std::memcmp(pieceA, pieceB, static_cast<std::size_t>(first.gcount())) != 0)
      return false;
  }
  return first.eof() && second.eof();
}

// A list long enough to be sorted in parts gives the same bytes on any
// number of threads, with and without --unique, and the same as on one.
TEST(Cli, ThreadsWriteTheSameBytes) {
  TempDir dir;
  std::mt19937 random(46);
  {
    std::ofstream words(dir.file("w.txt"), std::ios::binary);
    for (std::size_t i = 0; i < (std::size_t{1} << 20) + 4096; ++i) {
      // Leading bytes of every kind, heavy and light, and many repeats.
      const unsigned lead = random() % 4 == 0 ? 'a' + random() % 3 : 33 + random() % 222;
      words << static_cast<char>(lead);
      for (std::size_t k = random() % 12; k != 0; --k)
        words << static_cast<char>('a' + random() % 4);
      words << '\n';
    }
  }
  for (const char *tidy : {"-su", "-s"}) {
    ASSERT_EQ(runLexorn(dir, {"-q", tidy, "-j", "1", "w.txt", "-o", "one.ini"}).status, 0);
    for (const char *threads : {"2", "3", "8", "64"}) {
      ASSERT_EQ(runLexorn(dir, {"-q", tidy, "-j", threads, "w.txt", "-o", "more.ini"}).status, 0);
      EXPECT_TRUE(sameFileBytes(dir.file("one.ini"), dir.file("more.ini")))
          << tidy << " -j " << threads;
    }
  }
}

// -v tells each step: what each input added, what unique removed, what each
// output got, and the seconds of each.
TEST(Cli, VerboseTellsEveryStep) {
  TempDir dir;
  writeFile(dir.file("w.txt"), "b\na\nb\n");
  const ProgramRun run = runLexorn(dir, {"-v", "-su", "w.txt", "-e", "c", "-o", "o.ini"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.err.substr(at, end - at));
  const std::vector<std::string> expected = {
      "lexorn: w.txt: 3 entries added in ", "lexorn: sorted 4 entries in ",
      "lexorn: unique removed 1 entry in ", "o.ini: 3 entries written in "};
  ASSERT_EQ(lines.size(), expected.size()) << run.err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " s") << lines[i];
  }
}

// With -v, a -P split says how many entries none of its outputs took: with
// a-b, the capitals and the digits; a prefix within another of the set
// (ap within a) takes none that the other does not.
TEST(Cli, VerboseTellsWhatASplitLeftOut) {
  TempDir dir;
  const ProgramRun run =
      runLexorn(dir, {"-v", "-e", "apple", "-e", "Apfel", "-e", "banana", "-e", "1x", "-P",
                      "a-b,ap", "-o", "v-{}.ini", "-P", "c", "-o", "w-{}.ini"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("lexorn: v-{}.ini: 2 entries begin with none of its prefixes\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("lexorn: w-{}.ini: 4 entries begin with none of its prefixes\n"),
            std::string::npos)
      << run.err;
}

#if defined(_WIN32)
// Windows leaves wildcards to the program: words-*.txt names every such
// word file, in order, while a wildcard in an option's value is taken as it
// is; a pattern that matches nothing says so, by name.
TEST(Cli, WildcardsExpandOnWindows) {
  TempDir dir;
  writeFile(dir.file("words-1.txt"), "b\r\n");
  writeFile(dir.file("words-2.txt"), "a\r\n");
  const std::string star = std::string(1, unquotedMark) + "*";
  const ProgramRun run = runLexorn(dir, {"-s", std::string(1, unquotedMark) + "words-*.txt", "-e",
                                         star, "-o", "o.ini", "-p", star, "-o", "star.ini"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("o.ini")), "[word]\r\n0=\"*\"\r\n1=\"a\"\r\n2=\"b\"\r\n");
  EXPECT_EQ(readFile(dir.file("star.ini")), "[word]\r\n0=\"*\"\r\n");
  const ProgramRun none =
      runLexorn(dir, {std::string(1, unquotedMark) + "none-*.txt", "-o", "o.ini"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("lexorn: no word file matches 'none-*.txt'\n", 0), 0u) << none.err;
}
#endif

#if defined(_WIN32)
// A file named in any script: made and read back through the wide calls.
void writeWideFile(const std::string &utf8Path, const std::string &bytes) {
  FILE *file = _wfopen(wide(utf8Path).c_str(), L"wb");
  ASSERT_NE(file, nullptr) << utf8Path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string readWideFile(const std::string &utf8Path) {
  std::string bytes;
  if (FILE *file = _wfopen(wide(utf8Path).c_str(), L"rb")) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
      bytes.append(block, got);
    std::fclose(file);
  }
  return bytes;
}

// The bytes of a UTF-8 text in the ANSI code page; empty where the code page
// lacks one of its characters.
std::string ansiOf(const std::string &utf8) {
  const std::wstring text = wide(utf8);
  BOOL lost = FALSE;
  char bytes[64];
  const int size =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                          bytes, sizeof bytes, nullptr, GetACP() == CP_UTF8 ? nullptr : &lost);
  return lost || size <= 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

// Word files, patterns and outputs named in Cyrillic are read and written
// under their own names.
TEST(Cli, NamesOfAnyScriptOnWindows) {
  TempDir dir;
  const std::string words = "\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe"; // слово
  writeWideFile(dir.file(words + ".txt"), "b\na\n");
  const ProgramRun run = runLexorn(dir, {"-s", words + ".txt", "-o", words + "-1.ini"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readWideFile(dir.file(words + "-1.ini")), "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");
  const ProgramRun again = runLexorn(dir, {"-su", std::string(1, unquotedMark) + words + "*.txt",
                                           "-i", words + "-?.ini", "-o", words + "-2.ini"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readWideFile(dir.file(words + "-2.ini")), "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");
}

// Values of -e, -p and -P are in the ANSI code page, and a character that it
// lacks is refused, not turned into a look-alike or '?'; with --utf-8 they
// are UTF-8 and match a UTF-8 word list.
TEST(Cli, ValuesInTheAnsiCodePageOrUtf8) {
  TempDir dir;
  const std::string e = "\xc3\xa9", zhe = "\xd0\xb6"; // é, ж
  writeFile(dir.file("utf8.txt"), e + "1\nx\n" + zhe + "\n");
  const ProgramRun utf8 =
      runLexorn(dir, {"--utf-8", "utf8.txt", "-e", zhe + "2", "-p", e, "-o", "e.ini", "-p", zhe,
                      "-o", "zhe.ini", "-P", e + "," + zhe, "-o", "p-{}.ini"});
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(readFile(dir.file("e.ini")), "[word]\r\n0=\"" + e + "1\"\r\n");
  EXPECT_EQ(readFile(dir.file("zhe.ini")), "[word]\r\n0=\"" + zhe + "\"\r\n1=\"" + zhe + "2\"\r\n");
  EXPECT_EQ(readWideFile(dir.file("p-" + zhe + ".ini")), readFile(dir.file("zhe.ini")));
  for (const std::string &value : {e, zhe}) {
    const ProgramRun ansi = runLexorn(dir, {"-e", value, "-P", value, "-o", "a-{}.ini"});
    const std::string bytes = ansiOf(value);
    if (bytes.empty()) {
      EXPECT_EQ(ansi.status, 2);
      EXPECT_NE(ansi.err.find("does not have; --utf-8 takes values as UTF-8"), std::string::npos)
          << ansi.err;
    } else {
      EXPECT_EQ(ansi.status, 0) << ansi.err;
      // The entry holds the code page's bytes; the file is named by the character.
      EXPECT_EQ(readWideFile(dir.file("a-" + value + ".ini")), "[word]\r\n0=\"" + bytes + "\"\r\n");
    }
  }
}

// Failures carry the system's own reason, and its code where it gave one:
// an invalid name is not an input/output error, and a folder is known as a
// folder.
TEST(Cli, WindowsFailuresGiveTheirReasons) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryW(wide(dir.file("folder")).c_str(), nullptr));
  const std::string unread =
      "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-e", "x", "-o", "a|b.ini"},
       "lexorn: cannot write 'a|b.ini': Invalid argument (Windows error 123)\n"},
      {{"folder", "-o", "x.ini"},
       "lexorn: cannot read word file 'folder': Is a directory\n" + unread},
      {{"-i", "folder", "-o", "x.ini"},
       "lexorn: cannot read INI word file 'folder': Is a directory\n" + unread},
      {{"none.txt", "-o", "x.ini"},
       "lexorn: cannot read word file 'none.txt': No such file or directory (Windows error 2)\n" +
           unread},
  };
  for (const auto &[args, err] : cases) {
    const ProgramRun run = runLexorn(dir, args);
    EXPECT_EQ(run.status, 1) << args.back();
    EXPECT_EQ(run.err, err);
  }
}
#endif

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Two outputs that are one file would overwrite each other, and the words
// of one would be lost: refused as a usage error before anything is
// written, by name as the platform compares names (case-blind on Windows,
// without the dots and spaces that end a name) and by the file both name.
TEST(Cli, OutputsThatAreOneFileAreRefused) {
  struct Case {
    std::vector<std::string> outputs;
    bool oneFile;
  };
  const Case cases[] = {
      {{"-p", "a", "-o", "d.ini", "-p", "A", "-o", "d.ini"}, true},
      {{"-o", "d.ini", "-o", "./d.ini"}, true},
      {{"-o", "d.ini", "-o", "sub/../d.ini"}, true},
      {{"-o", "linked.ini", "-o", "link.ini"}, true},
      {{"-P", "a-b,A-B", "-o", "c-{}.ini"}, kWindows},
      {{"-o", "d.ini", "-o", "D.INI"}, kWindows},
      {{"-o", "d.ini", "-o", "d.ini. ."}, kWindows},
      {{"-o", "d.ini", "-o", "e.ini", "-o", "-", "-o", "-"}, false},
  };
  for (const Case &c : cases) {
    TempDir dir;
    writeFile(dir.file("linked.ini"), "old");
#if defined(_WIN32)
    ASSERT_TRUE(CreateDirectoryW(wide(dir.file("sub")).c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(wide(dir.file("link.ini")).c_str(),
                                wide(dir.file("linked.ini")).c_str(), nullptr));
#else
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(link(dir.file("linked.ini").c_str(), dir.file("link.ini").c_str()), 0);
#endif
    std::vector<std::string> args = {"-e", "apple", "-e", "Apfel"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const ProgramRun run = runLexorn(dir, args);
    const std::string named = c.outputs.back();
    if (c.oneFile) {
      EXPECT_EQ(run.status, 2) << named;
      EXPECT_NE(run.err.find("' are one file\n"), std::string::npos) << run.err;
      EXPECT_FALSE(fileExists(dir.file("d.ini"))) << "written before the refusal: " << named;
      EXPECT_EQ(readFile(dir.file("linked.ini")), "old") << named;
    } else {
      EXPECT_EQ(run.status, 0) << named << ": " << run.err;
    }
  }
}

#if defined(_WIN32)
// /? asks for help, as Windows programs take it, and a device name says so
// where it cannot be written, instead of the handle's error.
TEST(Cli, WindowsHelpAndDeviceNames) {
  TempDir dir;
  const ProgramRun help = runLexorn(dir, {"/?"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: lexorn", 0), 0u) << help.out;
  for (const char *device : {"con.ini", "CON", "aux.txt", "com1.ini"}) {
    const ProgramRun run = runLexorn(dir, {"-e", "x", "-o", device});
    EXPECT_EQ(run.err.find("Bad file descriptor"), std::string::npos) << run.err;
    if (run.status != 0) {
      EXPECT_NE(run.err.find(", a device of Windows, not a file\n"), std::string::npos) << run.err;
    }
  }
}
#endif

#if !defined(_WIN32)
// /dev/stdout is the program's own standard output too: the text goes there
// and only there.
TEST(Cli, StandardOutputAsTheOutputFile) {
  TempDir dir;
  const ProgramRun run = runLexorn(dir, {"-e", "x", "-o", "/dev/stdout"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[word]\r\n0=\"x\"\r\n");
  EXPECT_EQ(run.err, "/dev/stdout: 1 entry\n");
}

// - reads standard input, a pipe here, as a word file; with -o - the
// program is a filter.
TEST(Cli, StandardInputAsAWordFile) {
  TempDir dir;
  const ProgramRun run =
      runLexorn(dir, {"-su", "-", "-e", "b", "-o", "-"}, "printf 'b\\r\\na\\nb\\n' | ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");
  EXPECT_EQ(run.err, "standard output: 2 entries\n");
}

// A set of databases, one per letter, takes new words: each is read back,
// the new words join them, and each is written again with its letter's
// entries, in order and without repeats.
TEST(Cli, IniFilesMergeWithNewWords) {
  TempDir dir;
  writeFile(dir.file("w-a.ini"), "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n");
  writeFile(dir.file("w-b.ini"), "[word]\r\n0=\"banana\"\r\n");
  writeFile(dir.file("new.txt"), "cherry\napricot\nbanana\n");
  const ProgramRun run =
      runLexorn(dir, {"-su", "--ini", "w-*.ini", "new.txt", "-P", "a-c", "-o", "w-{}.ini"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("w-a.ini")),
            "[word]\r\n0=\"apple\"\r\n1=\"apricot\"\r\n2=\"avocado\"\r\n");
  EXPECT_EQ(readFile(dir.file("w-b.ini")), "[word]\r\n0=\"banana\"\r\n");
  EXPECT_EQ(readFile(dir.file("w-c.ini")), "[word]\r\n0=\"cherry\"\r\n");
  const ProgramRun none = runLexorn(dir, {"-i", "x-*.ini", "-o", "o.ini"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("lexorn: no INI word file matches 'x-*.ini'\n", 0), 0u) << none.err;
}

// With no word file and no -e, standard input is read, as sort(1) reads it.
TEST(Cli, StandardInputWhenNothingElseIsNamed) {
  TempDir dir;
  const ProgramRun run = runLexorn(dir, {"-s", "-o", "-"}, "printf 'b\\na\\n' | ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");
}

// A step that runs past a second draws a progress line only on a terminal:
// standard error here is a file, and holds the messages alone.
// Words typed on a terminal end at the first Ctrl-D, as sort(1)'s do, and
// no progress line breaks into what the user types, however long it takes.
TEST(Cli, TypedWordsEndAtTheFirstEndOfFile) {
  TempDir dir;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  const std::string out = dir.file("o.ini");
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int typed = ::open(side.c_str(), O_RDWR);
    dup2(typed, 0);
    dup2(typed, 2);
    execl(LEXORN_PROGRAM_PATH, "lexorn", "-o", out.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  // What the terminal shows, for `milliseconds`: the terminal may hang up
  // meanwhile, which ends nothing but the reading.
  std::string shown;
  auto readShown = [&](int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    char bytes[256];
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{terminal, POLLIN, 0};
      const ssize_t got = poll(&ready, 1, 20) > 0 && (ready.revents & POLLIN) != 0
                              ? ::read(terminal, bytes, sizeof bytes)
                              : 0;
      if (got > 0)
        shown.append(bytes, static_cast<std::size_t>(got));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  (void)!::write(terminal, "pear\n", 5);
  readShown(1600); // past the second after which a progress line shows
  (void)!::write(terminal, "\x04", 1);
  int status = -1;
  for (int waited = 0; waited < 100 && waitpid(child, &status, WNOHANG) == 0; ++waited)
    readShown(100);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "one Ctrl-D did not end the input; the terminal showed: " << shown;
  }
  readShown(100);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"pear\"\r\n");
  EXPECT_EQ(shown.find("reading"), std::string::npos) << shown;
}

// An INI word file is refused at its first bytes when they are not the
// header line, so that -i of an endless or huge other file ends at once
// (here within a small address space), and standard input is one as "-".
TEST(Cli, IniInputsOfEveryKind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit a small address space";
#endif
  TempDir dir;
  writeFile(dir.file("w-[1].ini"), "[word]\n0=\"literal\"\n");
  writeFile(dir.file("w-1.ini"), "[word]\n0=\"matched\"\n");
  const std::string unread =
      "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n";
  const struct {
    std::vector<std::string> args;
    std::string shell;
    int status;
    std::string err;
    std::string written;
  } cases[] = {
      {{"-i", "/dev/zero", "-o", "o.ini"},
       "ulimit -v 200000; ",
       1,
       "lexorn: /dev/zero:1: the first line is not [word]\n" + unread,
       ""},
      {{"-i", "-", "-o", "o.ini"},
       "printf '[word]\\r\\n0=\"piped\"\\r\\n' | ",
       0,
       "o.ini: 1 entry\n",
       "[word]\r\n0=\"piped\"\r\n"},
      {{"-i", "w-[1].ini", "-o", "o.ini"},
       "",
       0,
       "o.ini: 1 entry\n",
       "[word]\r\n0=\"literal\"\r\n"},
  };
  for (const auto &c : cases) {
    const ProgramRun run = runLexorn(dir, c.args, c.shell);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(readFile(dir.file("o.ini")), c.written) << c.args[1];
    std::remove(dir.file("o.ini").c_str());
  }
}

// The reader holds a block and the entry it reads, whatever the entry's
// size: one of 48 MiB takes the list's copy and the reader's, not three.
TEST(Cli, LongIniEntryIsReadInItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's memory is not the program's";
#endif
  TempDir dir;
  const std::size_t size = std::size_t{48} << 20;
  writeFile(dir.file("long.ini"), "[word]\r\n0=\"" + std::string(size, 'x') + "\"\r\n");
  const ProgramRun run = runLexorn(dir, {"-i", "long.ini", "-o", "/dev/null"});
  EXPECT_EQ(run.status, 0) << run.err;
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double peak = static_cast<double>(children.ru_maxrss) * 1024; // kilobytes
  EXPECT_LT(peak, 2.4 * static_cast<double>(size)) << "peak " << peak / 1048576 << " MiB";
}

TEST(Cli, NoProgressLineOffATerminal) {
  TempDir dir;
  const ProgramRun run = runLexorn(dir, {"-", "-o", "o.ini"}, "(sleep 1.6; printf 'a\\n') | ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "o.ini: 1 entry\n");
}

// An interrupt that comes while an output is written waits for the write to
// end: the target is whole, old or new, and no temporary file is left;
// then the program ends by that interrupt.  The interrupt is sent the moment
// the temporary file (or, for a link written in place, the private copy)
// appears.
// words.txt, long enough that a test can catch the program writing it.
void writeLongWordList(const TempDir &dir) {
  std::string words;
  for (int i = 0; i < 1500000; ++i)
    words += "entry number " + std::to_string(static_cast<unsigned long long>(i) * 7919 % 1500000) +
             "\n";
  writeFile(dir.file("words.txt"), words);
}

TEST(Cli, InterruptDuringAWriteLeavesNothingBehind) {
  TempDir dir;
  writeLongWordList(dir);
  ASSERT_EQ(runLexorn(dir, {"-q", "words.txt", "-o", "reference.ini"}).status, 0);
  const std::string reference = readFile(dir.file("reference.ini"));
  struct Case {
    const char *name;
    const char *output; // what the program is told to write
    const char *target; // the file that takes the text
    bool existed;
  };
  const Case cases[] = {{"a new file", "new.ini", "new.ini", false},
                        {"a file replaced", "old.ini", "old.ini", true},
                        {"a link written in place", "link.ini", "real.ini", true}};
  writeFile(dir.file("old.ini"), "old");
  writeFile(dir.file("real.ini"), "old");
  ASSERT_EQ(symlink("real.ini", dir.file("link.ini").c_str()), 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        // The program keeps a signal ignored that it starts with ignored, as
        // under nohup or in a background job of a shell without job control,
        // where a test run may sit: it gets each signal at its default here.
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int each : {SIGINT, SIGTERM, SIGHUP}) {
          std::signal(each, SIG_DFL);
          sigaddset(&interrupts, each);
        }
        sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
        if (chdir(dir.path().c_str()) == 0)
          execl(LEXORN_PROGRAM_PATH, "lexorn", "-q", "words.txt", "-o", c.output,
                static_cast<char *>(nullptr));
        _exit(127);
      }
      bool seen = false;
      int status = 0;
      while (!seen && waitpid(pid, &status, WNOHANG) == 0) {
        for (const std::string &name : namesIn(dir.path()))
          seen = seen || name.find(".lexorn-") != std::string::npos;
        if (seen)
          kill(pid, signal);
      }
      if (seen)
        waitpid(pid, &status, 0);
      ASSERT_TRUE(seen) << "the program ended before its temporary file was seen";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      for (const std::string &name : namesIn(dir.path()))
        EXPECT_EQ(name.find(".lexorn-"), std::string::npos) << name;
      const std::string now = readFile(dir.file(c.target));
      EXPECT_TRUE(now == reference || (c.existed && now == "old")) << now.size() << " bytes";
      std::remove(dir.file("new.ini").c_str());
      writeFile(dir.file("old.ini"), "old");
      writeFile(dir.file("real.ini"), "old");
    }
  }
}

// The reasons that need an ordinary user, a small disk or a size limit.
// Root runs the program as nobody; the mount needs root, which CI has.
// Runs the program on a list long enough to be caught writing, with
// standard error to `err`, and sends it `signals` once the temporary file
// of its first output shows; its wait status.  Two signals of one kind
// sent at once may reach it as one, two kinds never do.
int interruptedWrite(const TempDir &dir, const std::vector<int> &signals, const std::string &err) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int each : {SIGINT, SIGTERM, SIGHUP}) {
      std::signal(each, SIG_DFL);
      sigaddset(&interrupts, each);
    }
    sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
    const int messages = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(messages, 2);
    if (chdir(dir.path().c_str()) == 0)
      execl(LEXORN_PROGRAM_PATH, "lexorn", "-q", "words.txt", "-o", "a.ini", "-o", "b.ini", "-o",
            "c.ini", static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (bool seen = false; !seen && waitpid(pid, &status, WNOHANG) == 0;) {
    for (const std::string &name : namesIn(dir.path()))
      seen = seen || name.rfind(".a.ini.lexorn-", 0) == 0;
    for (std::size_t sent = 0; seen && sent < signals.size(); ++sent)
      kill(pid, signals[sent]);
  }
  waitpid(pid, &status, 0);
  return status;
}

// An interrupt names the outputs it leaves unwritten; a second one says
// that the write it cut may leave its temporary file, and a later write of
// that target names such a file of this user's (not another user's, nor a
// name the library does not give).
TEST(Cli, InterruptsNameWhatTheyLeave) {
  TempDir dir;
  writeLongWordList(dir);
  const std::string err = dir.file("err.txt");
  const int once = interruptedWrite(dir, {SIGINT}, err);
  EXPECT_TRUE(WIFSIGNALED(once) && WTERMSIG(once) == SIGINT) << once;
  EXPECT_EQ(readFile(err), "lexorn: interrupted; not written: 'b.ini', 'c.ini'\n");
  EXPECT_FALSE(fileExists(dir.file("b.ini")));
  const int twice = interruptedWrite(dir, {SIGINT, SIGTERM}, err);
  EXPECT_TRUE(WIFSIGNALED(twice)) << twice; // by whichever signal came second
  EXPECT_EQ(readFile(err), "\nlexorn: interrupted again: the write of 'a.ini' ended part-way; a "
                           "temporary file may be left beside it\n");

  for (const std::string &name : namesIn(dir.path()))
    if (name.rfind(".a.ini.lexorn-", 0) == 0)
      std::remove(dir.file(name).c_str());
  const std::string left = ".a.ini.lexorn-0123456789abcdef.tmp";
  writeFile(dir.file(left), "half");
  writeFile(dir.file(".a.ini.lexorn-0123456789abcdeX.tmp"), "another program's");
  writeFile(dir.file(".b.ini.lexorn-0123456789abcdef.tmp"), "another target's");
  if (geteuid() == 0) {
    writeFile(dir.file(".a.ini.lexorn-fedcba9876543210.tmp"), "another user's");
    ASSERT_EQ(chown(dir.file(".a.ini.lexorn-fedcba9876543210.tmp").c_str(), 65534, 65534), 0);
  }
  const ProgramRun later = runLexorn(dir, {"-e", "x", "-o", "a.ini"});
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(later.err, "lexorn: '" + left +
                           "' is left from a write of 'a.ini' that was cut short; remove it once "
                           "no write of that file runs\na.ini: 1 entry\n");
  EXPECT_EQ(readFile(dir.file(left)), "half") << "named, not removed";
}

TEST(Cli, MessagesEndWithTheSystemsReason) {
  TempDir dir;
  const bool root = geteuid() == 0;
  // The checkout may sit where only its owner can enter: the ordinary user
  // runs a copy of the program, which is one file, from the test's folder.
  const std::string program = dir.file("lexorn");
  writeFile(program, readFile(LEXORN_PROGRAM_PATH));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  writeFile(dir.file("secret.txt"), "x\n");
  writeFile(dir.file("two.txt"), "one\ntwo\n");
  writeFile(dir.file("empty.txt"), "\n");
  chmod(dir.file("secret.txt").c_str(), 0);
  writeFile(dir.file("read-only.ini"), "old");
  chmod(dir.file("read-only.ini").c_str(), 0444);
  mkdir(dir.file("locked").c_str(), 0555);
  struct Case {
    std::vector<std::string> args;
    std::string shell;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"secret.txt", "-e", "x", "-o", "/dev/null"},
       asUser,
       "lexorn: cannot read word file 'secret.txt': Permission denied\n"
       "lexorn: nothing written, as an input could not be read (--keep-going writes anyway)\n"},
      {{"-e", "x", "-o", "read-only.ini"},
       asUser,
       "lexorn: cannot write 'read-only.ini': Permission denied\n"},
      {{"-e", "x", "-o", "locked/new.ini"},
       asUser,
       "lexorn: cannot write 'locked/new.ini': Permission denied\n"},
      {{"-e", std::string(100000, 'x'), "-o", "big.ini"},
       "ulimit -f 20; ",
       "lexorn: cannot write 'big.ini': File too large\n"},
      {{"-e", "x", "-o", "/dev/full"},
       "",
       "lexorn: cannot write '/dev/full': No space left on device\n"},
      {{"two.txt", "-o", "/dev/full"},
       "",
       "lexorn: cannot write '/dev/full': No space left on device\n"},
      {{"empty.txt", "-o", "/dev/full"},
       "",
       "lexorn: '/dev/full' not written: the word list is empty\n"},
  };
  const char *ci = std::getenv("CI");
  const std::string disk = dir.file("disk");
  const bool mayMount =
      root &&
      system(("mkdir " + disk + " && mount -t tmpfs -o size=64k tmpfs " + disk).c_str()) == 0;
  if (root)
    EXPECT_TRUE(mayMount) << "a small disk for the last case";
  else if (ci != nullptr && std::string(ci) == "true")
    ADD_FAILURE() << "CI runs as root";
  if (mayMount)
    cases.push_back({{"-e", std::string(100000, 'x'), "-o", "disk/big.ini"},
                     "",
                     "lexorn: cannot write 'disk/big.ini': No space left on device\n"});
  for (const Case &c : cases) {
    const ProgramRun run = runLexorn(dir, c.args, c.shell, program);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(readFile(dir.file("read-only.ini")), "old");
  for (const std::string &name : namesIn(dir.path()))
    EXPECT_EQ(name.find("big.ini"), std::string::npos) << "a file-size limit leaves " << name;
  if (mayMount) {
    EXPECT_EQ(system(("umount " + disk).c_str()), 0);
  }
}
#endif

} // namespace
} // namespace lexorn::testing
