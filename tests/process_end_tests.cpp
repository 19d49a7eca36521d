// The library in the moments a host does not plan for: the end of the
// process while a call runs or waits, a call after the library's teardown,
// a fork while a call waits, a thread cancelled inside a call, and a thread
// with a small stack.  Each case runs in a child process of its own, which
// must end by itself within a few seconds.

#include "support/child_process.h"
#include "support/files.h"
#include "support/loaded_library.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The children end with a call's memory still held by a thread that is gone,
// which is what these tests make happen, not a leak; and a host's exit()
// from a signal handler is one of the cases, not the sanitizer's to report.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__tsan_default_options() { return "report_signal_unsafe=0"; }

namespace lexorn::testing {
namespace {

using Clock = std::chrono::steady_clock;

using Ending = ChildEnding;

// Runs `work` in a child and waits at most `seconds` for it to end; work
// that returns instead of ending the child ends it with 99.
Ending runChild(const std::function<void()> &work, int seconds = 20) {
  return runInChild(
      [&] {
        work();
        return 99;
      },
      std::chrono::seconds(seconds));
}

LexornCalls *loaded = nullptr;

void load() {
  static LoadedLibrary library(LEXORN_LIBRARY_PATH);
  loaded = &library;
}

void appendMany(int count) {
  char text[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(i) * 2654435761u);
    loaded->append(text);
  }
}

// A thread that waits in makeLexorn() for a FIFO's reader who never comes.
void startWaitingWriter(const std::string &fifo) {
  mkfifo(fifo.c_str(), 0600);
  loaded->append("word");
  std::thread([fifo] { loaded->makeLexorn(fifo.c_str(), ""); }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

class ProcessEnd : public ::testing::Test {
protected:
  TempDir dir;
};

// A host's exit handler that runs after the library's teardown gets an
// answer at once: the list is gone, so makeLexorn() returns -1 and writes
// nothing.
TEST_F(ProcessEnd, CallAfterTeardownReturns) {
  static std::string out;
  out = dir.file("saved.ini");
  const Ending ending = runChild([] {
    std::atexit([] { _exit(loaded->makeLexorn(out.c_str(), "") == -1 ? 0 : 1); });
    load();
    loaded->append("word");
    std::exit(2);
  });
  EXPECT_EQ(ending.status, 0);
  EXPECT_FALSE(fileExists(out));
}

// exit() from a signal handler that interrupted sort() on the same thread.
TEST_F(ProcessEnd, ExitFromSignalHandlerDuringSort) {
  const Ending ending = runChild([] {
    load();
    appendMany(2000000);
    std::signal(SIGALRM, [](int) { std::exit(3); });
    const itimerval soon{{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
    for (;;)
      loaded->sort();
  });
  EXPECT_EQ(ending.status, 3);
  EXPECT_LT(ending.seconds, 10);
}

TEST_F(ProcessEnd, ExitWhileAWorkerWaitsForAFifo) {
  const std::string fifo = dir.file("fifo");
  const Ending ending = runChild([&] {
    load();
    startWaitingWriter(fifo);
    std::exit(4);
  });
  EXPECT_EQ(ending.status, 4);
  EXPECT_LT(ending.seconds, 10);
}

// The fork goes on; the child's library, whose list another thread was
// using, answers every call at once with its failure result.
TEST_F(ProcessEnd, ForkWhileAWorkerWaitsForAFifo) {
  const std::string fifo = dir.file("fifo");
  const Ending ending = runChild([&] {
    load();
    startWaitingWriter(fifo);
    const pid_t child = fork();
    if (child == 0)
      std::exit(loaded->append("x") == 0 && loaded->makeLexorn("/dev/null", "") == -1 ? 5 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  });
  EXPECT_EQ(ending.status, 5);
  EXPECT_LT(ending.seconds, 10);
}

// A fork never waits for another thread's call, whatever it waits for: a
// regular file's write, a sync, a file system that is frozen.  The child
// gets the whole list and a free lock when no call ran, or a closed library.
TEST_F(ProcessEnd, ForkWhileAWorkerWritesAFile) {
  static std::string out;
  out = dir.file("out.ini");
  const Ending ending = runChild(
      [] {
        load();
        appendMany(2000000);
        for (int round = 0; round < 6; ++round) {
          std::thread writer([] { loaded->makeLexorn(out.c_str(), ""); });
          std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
          const pid_t child = fork();
          if (child == 0) {
            const bool whole = loaded->append("x") == 1;
            const bool closed = !whole && loaded->makeLexorn("/dev/null", "") == -1;
            // Straight to the system: ThreadSanitizer would take the writer,
            // which the child never had, for a thread it leaks.
            syscall(SYS_exit_group, whole || closed ? 0 : 1);
          }
          int status = 0;
          waitpid(child, &status, 0);
          writer.join();
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            _exit(14);
        }
        _exit(8);
      },
      120); // a list this long takes a while under the sanitizers
  EXPECT_EQ(ending.status, 8);
}

// Runs `command` through the shell; true when it succeeds.
bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// A loop-mounted ext4 file system, frozen on request and always thawed,
// unmounted and removed at the end.
class FrozenFileSystem {
public:
  explicit FrozenFileSystem(const std::string &where)
      : image_(where + "/fs.img"), mount_(where + "/mnt") {
    mounted_ = run("truncate -s 64M " + image_ + " && mkfs.ext4 -q -F " + image_ +
                   " >/dev/null 2>&1 && mkdir -p " + mount_ + " && mount -o loop " + image_ + " " +
                   mount_);
  }
  ~FrozenFileSystem() {
    thaw();
    if (mounted_)
      run("umount " + mount_);
  }
  bool mounted() const { return mounted_; }
  const std::string &path() const { return mount_; }
  bool freeze() { return frozen_ = run("fsfreeze -f " + mount_); }
  void thaw() {
    if (frozen_)
      run("fsfreeze -u " + mount_);
    frozen_ = false;
  }

private:
  std::string image_, mount_;
  bool mounted_ = false, frozen_ = false;
};

TEST_F(ProcessEnd, ForkDoesNotWaitForAFrozenFileSystem) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to mount and freeze a file system";
  FrozenFileSystem frozen(dir.path());
  if (!frozen.mounted())
    GTEST_SKIP() << "no loop device here";
  const std::string out = frozen.path() + "/out.ini";
  ASSERT_TRUE(frozen.freeze());
  // The child's threads cannot all end while one is stuck on the frozen
  // file system, so its verdict comes through a pipe, before the thaw.
  int verdict[2];
  ASSERT_EQ(pipe(verdict), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    load();
    loaded->append("word");
    // Stuck in the kernel: the new file cannot be created until the thaw.
    std::thread([&] { loaded->makeLexorn(out.c_str(), ""); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
      syscall(SYS_exit_group, loaded->append("x") == 0 ? 0 : 1);
    const double forked = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    waitpid(child, &status, 0);
    const char answer = forked < 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 'y' : 'n';
    (void)!::write(verdict[1], &answer, 1);
    _exit(0);
  }
  ::close(verdict[1]);
  pollfd readable{verdict[0], POLLIN, 0};
  char answer = 0;
  if (poll(&readable, 1, 10000) == 1)
    (void)!::read(verdict[0], &answer, 1);
  ::close(verdict[0]);
  frozen.thaw();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(answer, 'y') << "the fork waited for a call stuck on a frozen file system";
}

// Two threads fork at once, one while a call runs and one just after it,
// with their hooks interleaved: neither gives back a lock it does not hold,
// so a call that comes meanwhile waits for the second fork to end.  The
// test's own fork hooks, registered before the library's, run between the
// library's and the fork, and hold each thread where the test wants it.
struct ForkRace {
  std::atomic<int> stage{0};
  static ForkRace *current;
  static thread_local int role; // 1: the first forking thread, 2: the second
  void waitFor(int wanted) {
    while (stage.load() < wanted)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static void prepared() {
    if (role == 1) {
      current->stage = 1; // its library hook has looked while the call ran
      current->waitFor(4);
    }
  }
  static void forkedInParent() {
    if (role == 2) {
      current->stage = 3; // it holds the lock for its fork
      current->waitFor(6);
    }
  }
};
ForkRace *ForkRace::current = nullptr;
thread_local int ForkRace::role = 0;

TEST_F(ProcessEnd, ForksFromTwoThreadsKeepTheLock) {
  const std::string fifo = dir.file("fifo");
  const Ending ending = runChild([&] {
    static ForkRace race;
    ForkRace::current = &race;
    pthread_atfork(ForkRace::prepared, ForkRace::forkedInParent, nullptr);
    load(); // after the test's hooks, so that its own run first and last
    mkfifo(fifo.c_str(), 0600);
    loaded->append("word");
    std::thread holder([&] { loaded->makeLexorn(fifo.c_str(), ""); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto forker = [](int role) {
      ForkRace::role = role;
      const pid_t child = fork();
      if (child == 0)
        syscall(SYS_exit_group, 0);
      waitpid(child, nullptr, 0);
    };
    std::thread first(forker, 1);
    race.waitFor(1);
    // The call ends: the reader takes its text.
    const int reader = ::open(fifo.c_str(), O_RDONLY);
    char buffer[64];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    ::close(reader);
    holder.join();
    std::thread second(forker, 2);
    race.waitFor(3);
    race.stage = 4; // the first fork ends while the second holds the lock
    first.join();
    std::atomic<bool> appended{false};
    std::thread caller([&] {
      loaded->append("x");
      appended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool waited = !appended;
    race.stage = 6;
    second.join();
    caller.join();
    _exit(waited ? 16 : 17);
  });
  EXPECT_EQ(ending.status, 16) << "a call ran while a fork held the lock";
}

// A signal handler that interrupts a call and calls the library on the same
// thread gets the failure result at once, instead of waiting for itself.
TEST_F(ProcessEnd, CallFromASignalHandlerInsideACallIsRefused) {
  const Ending ending = runChild([] {
    load();
    appendMany(1000000);
    static volatile sig_atomic_t refused = 0, taken = 0;
    std::signal(SIGALRM, [](int) {
      const int saved = errno;
      errno = 0;
      // A refused clear() that said 1 would have the host believe the list
      // empty; every function gives its failure result and the reason.
      if (loaded->append("x") == 0 && loaded->makeLexorn("/dev/null", "") == -1 &&
          loaded->clear() == 0 && loaded->sort() == 0 && loaded->unique() == 0 && errno == EDEADLK)
        refused = refused + 1;
      else
        taken = taken + 1;
      errno = saved;
    });
    const itimerval often{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &often, nullptr);
    while (refused < 20)
      loaded->sort();
    const itimerval off{{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    _exit(loaded->sort() == 1 && loaded->makeLexorn("/dev/null", "") == 1000000 ? 18 : 19);
  });
  EXPECT_EQ(ending.status, 18) << "a refused call did something, or said it had";
  EXPECT_LT(ending.seconds, 15);
}

// Between the library's own fork hooks the forking thread holds the lock, so
// a call it makes then is refused at once: from a pthread_atfork() handler
// of the host's registered before the library was loaded (as a plugin host
// loads it), whose prepare runs after the library's and whose parent and
// child handlers run before the library's.
TEST_F(ProcessEnd, CallsFromTheHostsForkHandlersAreRefused) {
  const Ending ending = runChild([] {
    static volatile int answers[3] = {-2, -2, -2};
    pthread_atfork([] { answers[0] = loaded->append("in prepare"); },
                   [] { answers[1] = loaded->append("in parent"); },
                   [] { answers[2] = loaded->append("in child"); });
    load();
    loaded->append("word");
    const pid_t child = fork();
    if (child == 0)
      _exit(answers[0] == 0 && answers[2] == 0 && loaded->makeLexorn("/dev/null", "") == 1 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    const bool childRight = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    _exit(childRight && answers[0] == 0 && answers[1] == 0 &&
                  loaded->makeLexorn("/dev/null", "") == 1
              ? 20
              : 21);
  });
  EXPECT_EQ(ending.status, 20);
  EXPECT_LT(ending.seconds, 10) << "a call inside fork() waited for itself";
}

// A signal handler that calls the library while its thread is inside fork()
// (a process of 300 MB, so that each fork takes a while, and a timer of
// 0.7 ms) is refused, not left waiting for the lock the fork holds.
TEST_F(ProcessEnd, SignalHandlerInsideForkIsRefused) {
  const Ending ending = runChild([] {
    load();
    static std::string ballast;
    ballast.assign(300u << 20, 'b');
    static volatile sig_atomic_t refused = 0;
    std::signal(SIGALRM, [](int) {
      const int saved = errno; // a refused call sets it
      if (loaded->append("x") == 0)
        refused = refused + 1;
      errno = saved;
    });
    const itimerval often{{0, 700}, {0, 700}};
    setitimer(ITIMER_REAL, &often, nullptr);
    for (int round = 0; round < 200 && refused < 3; ++round) {
      const pid_t child = fork();
      if (child == 0)
        _exit(0);
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    const itimerval off{{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    _exit(refused > 0 ? 22 : 23);
  });
  EXPECT_EQ(ending.status, 22) << "no signal landed inside a fork";
  EXPECT_LT(ending.seconds, 15) << "a call inside fork() waited for itself";
}

// A thread cancelled while it waits in a call (for a FIFO's reader, or for
// the rest of a word file) ends; the host goes on, and the list is whole:
// the file that was half read added nothing.
TEST_F(ProcessEnd, CancelledThreadLeavesTheListWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer takes the unwind of a cancelled thread for a stack overflow";
#endif
  const std::string fifo = dir.file("fifo"), words = dir.file("words.fifo");
  const std::string out = dir.file("out.ini");
  const Ending ending = runChild([&] {
    load();
    loaded->append("kept");
    mkfifo(fifo.c_str(), 0600);
    mkfifo(words.c_str(), 0600);
    struct Call {
      std::function<void()> run;
    };
    const Call calls[] = {{[&] { loaded->makeLexorn(fifo.c_str(), ""); }},
                          {[&] { loaded->appendFromFile(words.c_str()); }}};
    // The word file's writer sends half a file and then waits.
    std::thread([&] {
      const int writer = ::open(words.c_str(), O_WRONLY);
      (void)!::write(writer, "half\nof a\nfile", 14);
      std::this_thread::sleep_for(std::chrono::seconds(30));
    }).detach();
    for (const Call &call : calls) {
      pthread_t thread;
      if (pthread_create(
              &thread, nullptr,
              [](void *argument) -> void * {
                static_cast<const Call *>(argument)->run();
                return nullptr;
              },
              const_cast<Call *>(&call)) != 0)
        _exit(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      void *result = nullptr;
      if (pthread_cancel(thread) != 0 || pthread_join(thread, &result) != 0 ||
          result != PTHREAD_CANCELED)
        _exit(11);
    }
    _exit(loaded->makeLexorn(out.c_str(), "") == 1 ? 6 : 12);
  });
  EXPECT_EQ(ending.status, 6);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"kept\"\r\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "out.ini", "words.fifo"}));
}

// Every call works from a thread with a 64 KiB stack, as an ordinary user
// too, whose groups the replacement looks at.
TEST_F(ProcessEnd, SmallStackRunsEveryCall) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  static std::string folder;
  folder = dir.path();
  const Ending ending = runChild([] {
    // Loaded first: the build may sit in a folder that only root can enter.
    load();
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(100);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kSmallStackBytes);
    pthread_t thread;
    static int failures = 0;
    pthread_create(
        &thread, &attributes,
        [](void *) -> void * {
          const std::string words = folder + "/words.txt", out = folder + "/out.ini";
          writeFile(words, "pear\napple\napple\n");
          failures += loaded->appendFromFile(words.c_str()) != 1;
          appendMany(100000);
          failures += loaded->sort() != 1;
          failures += loaded->unique() != 1;
          failures += loaded->makeLexorn(out.c_str(), "") != 100002; // new
          failures += loaded->makeLexorn(out.c_str(), "ap") != 1;    // replaced
          failures += link(out.c_str(), (out + ".2").c_str()) != 0;
          failures += loaded->makeLexorn(out.c_str(), "pe") != 1; // in place
          failures += readFile(out + ".2") != "[word]\r\n0=\"pear\"\r\n";
          failures += loaded->clear() != 1;
          return nullptr;
        },
        nullptr);
    pthread_join(thread, nullptr);
    _exit(failures == 0 ? 7 : 13 + failures);
  });
  EXPECT_EQ(ending.status, 7);
}

} // namespace
} // namespace lexorn::testing
