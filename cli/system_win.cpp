/*
 * Gives a command-line program its Windows-specific parts: arguments, file names, file identity,
 * standard output and threads. Text is held as UTF-8 in std::string; wideOf() widens a path just
 * before a wide system call, and utf8Of() brings back the names the system reports. Option values
 * may instead be bytes of the ANSI code page: valueBytesOf() goes from UTF-8 to those bytes and
 * nameOfValueBytes() goes back, both leaving the text alone when values are UTF-8. runTogether()
 * stands apart, spreading numbered tasks over threads and returning once all have ended.
 */
#include "system.h"

#include "platform/file_replacement.h"
#include "platform/win/windows_error.h"
#include "platform/win/windows_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#if defined(__MINGW32__)
// The C runtime's start-up code would expand wildcards in every argument,
// option values too; the program expands them itself, in word-file and -i
// arguments only (filesNamedBy()).
int _dowildcard = 0;
#endif

namespace lexorn::cli::system {

namespace {

std::wstring wideOf(const std::string &text, UINT codePage) {
  if (text.empty())
    return {};
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is counted and the result has exactly the converted characters.
  const int chars =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), chars);
  return wide;
}

// The reverse of wideOf(), always to UTF-8, with the same measure-then-fill pair of calls. The
// caller gives the length, so wide needs no terminator.
std::string utf8Of(const wchar_t *wide, std::size_t length) {
  if (length == 0)
    return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                      nullptr);
  return text;
}

// Values as typed, with no code page in between: the ANSI code page is UTF-8
// already, or the user asked for UTF-8.
bool valuesAsUtf8(bool utf8) { return utf8 || GetACP() == CP_UTF8; }

} // namespace

std::vector<std::string> argumentsOf(int count, const void *const *arguments) {
  lexorn::system::takePathsAsUtf8();
  const auto *const *argv = reinterpret_cast<const wchar_t *const *>(arguments);
  std::vector<std::string> args;
  // Starts at 1 because element 0 is the program's own name. Each element must be a NUL-terminated
  // wide string, as the cast above takes for granted.
  for (int i = 1; i < count; ++i)
    args.push_back(utf8Of(argv[i], std::wcslen(argv[i])));
  return args;
}

// The system's own wildcards, * and ?, as cmd.exe knows them; [ is a
// character of the name.
std::vector<std::string> filesNamedBy(const std::string &value) {
  const std::wstring wide = wideOf(value, CP_UTF8);
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ||
      value.find_first_of("*?") == std::string::npos)
    return {value};
  // The search reports bare names, so the folder part is put back in front. The colon counts as an
  // end too: "C:*.txt" keeps "C:".
  const std::size_t slash = value.find_last_of("/\\:");
  const std::string folder = slash == std::string::npos ? "" : value.substr(0, slash + 1);
  std::vector<std::string> files;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        files.push_back(folder + utf8Of(found.cFileName, std::wcslen(found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // The order a search reports depends on the file system; sorting by bytes makes it repeatable. A
  // pattern that matches nothing gives an empty list.
  std::sort(files.begin(), files.end());
  return files;
}

const bool kProgramExpandsWordFiles = true;

// Gives 0 for a missing file, a directory or a device as well as for an empty file, so 0 does not
// tell whether the path exists.
std::uint64_t fileSize(const std::string &path) {
  struct _stat64 status {};
  return _wstat64(wideOf(path, CP_UTF8).c_str(), &status) == 0 &&
                 (status.st_mode & _S_IFMT) == _S_IFREG
             ? static_cast<std::uint64_t>(status.st_size)
             : 0;
}

bool valueBytesOf(const std::string &argument, bool utf8, std::string &bytes, std::string &error) {
  if (valuesAsUtf8(utf8) || argument.empty()) {
    bytes = argument;
    return true;
  }
  // No best fit: a character that the code page lacks is refused rather
  // than turned into a look-alike ('a' for 'ą') or '?'.
  const std::wstring wide = wideOf(argument, CP_UTF8);
  BOOL lost = FALSE;
  // lost is set when a character had to be replaced by the code page's default one. The argument
  // is not empty here, so a size of 0 can only mean that the conversion failed.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  bytes.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      bytes.data(), size, nullptr, &lost);
  if (lost || size == 0) {
    error = "'" + argument + "' holds a character that the ANSI code page (" +
            std::to_string(GetACP()) + ") does not have; --utf-8 takes values as UTF-8";
    return false;
  }
  return true;
}

bool nameOfValueBytes(const std::string &bytes, bool utf8, std::string &name) {
  if (valuesAsUtf8(utf8) || bytes.empty()) {
    name = bytes;
    return true;
  }
  // MB_ERR_INVALID_CHARS makes the call return 0 for bytes that are not valid in the code page;
  // the function then returns false with name untouched.
  const int chars = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
  if (chars <= 0)
    return false;
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      wide.data(), chars);
  name = utf8Of(wide.data(), wide.size());
  return true;
}

char byteNoFileNameHolds(const std::string &name) {
  // Gives the first offending byte. Without the unsigned cast, bytes from 0x80 on would be
  // negative where char is signed, and every non-ASCII name would be refused.
  for (const char byte : name)
    if (static_cast<unsigned char>(byte) < 32 || std::strchr("<>:\"/\\|?*", byte) != nullptr)
      return byte;
  return 0;
}

bool asksForHelp(const std::string &argument) { return argument == "/?"; }

// The name's last part up to its first dot, its trailing spaces dropped, is
// what Windows compares with its device names.
std::string deviceNamedBy(const std::string &path) {
  // For example "out\nul .txt" becomes "nul .txt", then "nul ", then "nul", and "NUL" is returned.
  const std::size_t slash = path.find_last_of("/\\:");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  for (char &byte : name)
    byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char *device : kDevices)
    if (name == device)
      return name;
  // Exactly one digit from 1 to 9 must follow: "com1.ini" gives "COM1", while "COM0" and "COM10"
  // are ordinary names.
  if (name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
      name[3] >= '1' && name[3] <= '9')
    return name;
  return "";
}

// Unlike the searches for a path's last part, this does not count the colon.
bool isPathSeparator(char byte) { return byte == '/' || byte == '\\'; }

// GetFullPathNameW() resolves . and .., and drops the dots and spaces that
// end a part, as every file call does; names are case-blind, so the full
// name is compared in capitals.
OutputName outputNameOf(const std::string &path) {
  OutputName name;
  const std::wstring wide = wideOf(path, CP_UTF8);
  std::wstring full(MAX_PATH, L'\0');
  DWORD size =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // When the buffer is too small the call returns the size needed with the terminator, otherwise
  // the length without it. A full name of 300 characters first gives 301, and the second call,
  // with 301 places, gives 300.
  if (size >= full.size()) {
    full.assign(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  }
  full.resize(size == 0 ? 0 : size);
  // If the full name cannot be found, the path as given stands in for it.
  if (full.empty())
    full = wide;
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  name.spelling = utf8Of(full.data(), full.size());
  // Access 0 asks only for the file's information, so neither read rights nor another program's
  // open handle need stand in the way. FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
  const HANDLE file =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    // Volume and file index are the same for every hard link to a file, which the spelling alone
    // cannot show. With no such file yet, name.file keeps its initial value.
    if (GetFileInformationByHandle(file, &information))
      name.file = std::to_string(information.dwVolumeSerialNumber) + ":" +
                  std::to_string(information.nFileIndexHigh) + ":" +
                  std::to_string(information.nFileIndexLow);
    CloseHandle(file);
  }
  return name;
}

// Files in a folder that this user may write are taken as this user's.
std::vector<std::string> temporaryFilesLeftBeside(const std::string &path) {
  const std::size_t slash = path.find_last_of("/\\:");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> left;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW(wideOf(folder + "." + name + ".lexorn-*.tmp", CP_UTF8).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return left;
  do {
    const std::string candidate = utf8Of(found.cFileName, std::wcslen(found.cFileName));
    // The wildcard is only a first sieve, since a search can also match short 8.3 names;
    // isTemporaryNameFor() decides on the real name. Folders and links are passed over.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        lexorn::isTemporaryNameFor(candidate.c_str(), name.c_str()))
      left.push_back(folder + candidate);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(left.begin(), left.end());
  return left;
}

std::string describeSystemCode(unsigned long code) {
  return code == 0 ? "" : " (Windows error " + std::to_string(code) + ")";
}

// In text mode the C runtime would write each LF as CR LF.
void useBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

std::size_t processorsAvailable() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  std::size_t count = 0;
  // Each step clears the lowest set bit, so the loop runs once per allowed processor: 1011, 1010,
  // 1000, 0 counts 3. A failed call counts as one processor.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1)
      ++count;
  return count != 0 ? count : 1;
}

namespace {

struct ThreadTask {
  void (*task)(void *, std::size_t);
  void *context;
  std::size_t i;
};

DWORD WINAPI runThreadTask(LPVOID argument) {
  const ThreadTask &task = *static_cast<const ThreadTask *>(argument);
  task.task(task.context, task.i);
  return 0;
}

} // namespace

void runTogether(std::size_t tasks, void (*task)(void *context, std::size_t i), void *context) {
  // Threads hold pointers into this vector, so it must neither grow nor go away until all of them
  // have ended.
  std::vector<ThreadTask> given(tasks);
  std::vector<HANDLE> threads(tasks, nullptr);
  for (std::size_t i = 1; i < tasks; ++i) {
    given[i] = ThreadTask{task, context, i};
    threads[i] = CreateThread(nullptr, 0, runThreadTask, &given[i], 0, nullptr);
  }
  // The caller's thread takes task 0, so a single task starts no thread.
  if (tasks != 0)
    task(context, 0);
  // A task whose thread could not be created runs here instead, so each index is still run exactly
  // once.
  for (std::size_t i = 1; i < tasks; ++i)
    if (threads[i] == nullptr)
      task(context, i);
  for (std::size_t i = 1; i < tasks; ++i)
    if (threads[i] != nullptr) {
      // Waiting for every thread keeps given and the caller's context alive for as long as a task
      // may use them.
      WaitForSingleObject(threads[i], INFINITE);
      CloseHandle(threads[i]);
    }
}

} // namespace lexorn::cli::system
