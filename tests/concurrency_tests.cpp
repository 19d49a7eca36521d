// Calls from many threads at once take turns: the list and the files come out
// as some one-at-a-time order of the calls gives them.  A process that forks
// or ends while another thread is in a call goes on, or ends, cleanly.

#include "lexorn.h"
#include "support/child_process.h"
#include "support/concurrent_calls.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace lexorn::testing {
namespace {

const LexornCalls kLexorn = {::append, ::appendFromFile, ::clear, ::sort, ::unique, ::makeLexorn};

TEST(ManyThreads, AppendSortWrite) {
  TempDir dir;
  appendSortWriteFromManyThreads(kLexorn, dir);
}

TEST(ManyThreads, AppendAndClear) {
  TempDir dir;
  appendAndClearFromManyThreads(kLexorn, dir);
}

#if !defined(_WIN32)
// Enough entries that sorting them takes a good part of a second; fewer
// under valgrind, which runs these tests for their memory, not their timing.
std::size_t bigListSize() {
  const char *preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr ? 200000 : 4000000;
}

void appendUnsorted(std::size_t count) {
  std::uint32_t x = 12345;
  char text[9] = {};
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    for (int digit = 0; digit < 8; ++digit)
      text[digit] = "0123456789abcdef"[(x >> (4 * digit)) & 15];
    ASSERT_EQ(::append(text), 1);
  }
}

int exitStatusOf(pid_t child) { return waitForChild(child).status; }

// A fork() made while another thread sorts returns without waiting for the
// sort; the child gets the whole list and a free lock when the sort was
// over, or a closed library that answers every call at once when it was not.
TEST(ProcessLife, ForkWhileAnotherThreadSorts) {
  const std::size_t count = bigListSize();
  for (int round = 0; round < 3; ++round) {
    ::clear();
    appendUnsorted(count);
    // A plain POSIX thread: std::thread's state on the heap would be held
    // only by a thread that the child does not have, and count as lost
    // under valgrind whenever the fork catches it in a register.
    pthread_t sorter;
    ASSERT_EQ(pthread_create(
                  &sorter, nullptr,
                  [](void *) -> void * {
                    ::sort();
                    return nullptr;
                  },
                  nullptr),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The child's verdict comes through a pipe, and it ends by SIGKILL: a
    // sort it caught half done holds memory that only the parent's sorting
    // thread can reach, which a leak check at its exit would report.
    int verdict[2];
    ASSERT_EQ(pipe(verdict), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(20); // a call that never returns ends the child
      const bool whole = ::append("x") == 1 &&
                         ::makeLexorn("/dev/null", "") == static_cast<std::int32_t>(count + 1);
      const bool closed =
          ::append("x") == 0 && ::makeLexorn("/dev/null", "") == -1 && ::clear() == 0;
      const char answer = whole || closed ? 'y' : 'n';
      (void)!::write(verdict[1], &answer, 1);
      kill(getpid(), SIGKILL);
    }
    ::close(verdict[1]);
    char answer = 0;
    (void)!::read(verdict[0], &answer, 1);
    ::close(verdict[0]);
    pthread_join(sorter, nullptr);
    exitStatusOf(child);
    EXPECT_EQ(answer, 'y') << "round " << round;
  }
  ::clear();
}

// A process that ends while another thread sorts waits for the call, and
// exits with its own status.
TEST(ProcessLife, ExitWhileAnotherThreadSorts) {
  const std::size_t count = bigListSize();
  for (int round = 0; round < 6; ++round) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      appendUnsorted(count);
      std::thread([] { ::sort(); }).detach();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::exit(0); // as a return from main does
    }
    EXPECT_EQ(exitStatusOf(child), 0) << "round " << round;
  }
}
#endif

} // namespace
} // namespace lexorn::testing
