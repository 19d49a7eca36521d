/*
 * Answers the program's questions to the system with POSIX calls, taking names and values as plain
 * bytes. Several functions are therefore constants or copies; the others query the file system or
 * the processors, or spread a task over threads. No function keeps state for a later call.
 */
#include "system.h"

#include "platform/file_replacement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexorn::cli::system {

// Needs a count of at least 1, as the copy starts after the program's name: a count of 3 gives
// arguments 1 and 2.
std::vector<std::string> argumentsOf(int count, const void *const *arguments) {
  const auto *const *argv = reinterpret_cast<const char *const *>(arguments);
  return std::vector<std::string>(argv + 1, argv + count);
}

// The shell expands word files; -i values follow an option, so the program
// expands them, with glob(3)'s patterns.
std::vector<std::string> filesNamedBy(const std::string &value) {
  struct stat status {};
  // An existing file wins over its reading as a pattern, so "a[1].ini" can be named as it is. A
  // plain name is returned even where no such file exists, which leaves the failure to whoever
  // opens it.
  if (stat(value.c_str(), &status) == 0 || value.find_first_of("*?[") == std::string::npos)
    return {value};
  std::vector<std::string> files;
  glob_t matches{};
  // With no flags glob() sorts its matches, and it returns non-zero for no match, which leaves the
  // list empty.
  if (glob(value.c_str(), 0, nullptr, &matches) == 0)
    files.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
  globfree(&matches);
  return files;
}

const bool kProgramExpandsWordFiles = false;

// A pipe, a device or a missing file gives 0, which Progress takes as a total that is not known.
std::uint64_t fileSize(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
             ? static_cast<std::uint64_t>(status.st_size)
             : 0;
}

bool valueBytesOf(const std::string &argument, bool, std::string &bytes, std::string &) {
  bytes = argument;
  return true;
}

bool nameOfValueBytes(const std::string &bytes, bool, std::string &name) {
  name = bytes;
  return true;
}

char byteNoFileNameHolds(const std::string &name) {
  return name.find('/') != std::string::npos ? '/' : 0;
}

bool asksForHelp(const std::string &) { return false; }

std::string deviceNamedBy(const std::string &) { return ""; }

bool isPathSeparator(char byte) { return byte == '/'; }

// The folder as realpath(3) resolves it, where it exists, so that "a/../b"
// and "./b" spell "b"; the last part stays as it is, since a link there is
// written through and its own name is what was given.
OutputName outputNameOf(const std::string &path) {
  OutputName name;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  // In the folder /w, "b" and "./b" both become "/w/b". A folder that cannot be resolved stays as
  // typed, so "x/a" becomes "x//a".
  name.spelling =
      (realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder) + "/" + last;
  // stat() follows links, so a link and its target, or two hard links, get the same device and
  // inode pair.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0)
    name.file = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  return name;
}

std::vector<std::string> temporaryFilesLeftBeside(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> left;
  // Only opendir() sees the "."; the paths returned keep the folder as it was given, or none.
  DIR *entries = opendir(folder.empty() ? "." : folder.c_str());
  if (entries == nullptr)
    return left;
  while (const dirent *entry = readdir(entries)) {
    struct stat status {};
    // The name is tested first, to spare a system call for unrelated entries. A link is judged as
    // itself, not by its target, and so fails the regular-file test.
    if (lexorn::isTemporaryNameFor(entry->d_name, name.c_str()) &&
        fstatat(dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == geteuid())
      left.push_back(folder + entry->d_name);
  }
  closedir(entries);
  // readdir() promises no order.
  std::sort(left.begin(), left.end());
  return left;
}

std::string describeSystemCode(unsigned long) { return ""; }

void useBinaryStandardOutput() {}

std::size_t processorsAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  // Reached on Linux too, when the affinity cannot be read; sysconf() gives -1 on failure, which
  // becomes 1.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

namespace {

// Carries a call's three parts through the single pointer that pthread_create() hands on.
struct ThreadTask {
  void (*task)(void *, std::size_t);
  void *context;
  std::size_t i;
};

void *runThreadTask(void *argument) {
  const ThreadTask &task = *static_cast<const ThreadTask *>(argument);
  task.task(task.context, task.i);
  return nullptr;
}

} // namespace

void runTogether(std::size_t tasks, void (*task)(void *context, std::size_t i), void *context) {
  // Sized once and not resized afterwards, because each thread reads its element through a
  // pointer. Element 0 stays unused, as the caller runs that task directly.
  std::vector<ThreadTask> given(tasks);
  std::vector<pthread_t> threads(tasks);
  std::vector<bool> started(tasks, false);
  // The threads start with every signal blocked, so that an interrupt's
  // handler runs on the program's own thread, as it did with none.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (std::size_t i = 1; i < tasks; ++i) {
    given[i] = ThreadTask{task, context, i};
    started[i] = pthread_create(&threads[i], nullptr, runThreadTask, &given[i]) == 0;
  }
  // Restored before the caller takes up its own task, so that signals reach it while it works.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (tasks != 0)
    task(context, 0);
  // With 4 tasks and no thread for task 2, the caller runs 0, then 2, and then joins 1 and 3.
  for (std::size_t i = 1; i < tasks; ++i)
    if (!started[i])
      task(context, i);
  // Joining has to come before the return: the threads use `given`, which ends with this call, and
  // the caller's `context`.
  for (std::size_t i = 1; i < tasks; ++i)
    if (started[i])
      pthread_join(threads[i], nullptr);
}

} // namespace lexorn::cli::system
