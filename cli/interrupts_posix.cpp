#include "interrupts.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace lexorn::cli::interrupts {

namespace {

volatile std::sig_atomic_t writing = 0;
volatile std::sig_atomic_t waiting = 0; // the signal that waits, or 0
// What a second interrupt says, made before the write begins: a handler
// may only write(2) it.
std::string endedWriteLine;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// As the signal's own action would: the default action, raised again.
void endBy(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void onInterrupt(int signal) {
  if (writing != 0 && waiting == 0) {
    waiting = signal;
    return;
  }
  if (writing != 0)
    (void)!::write(2, endedWriteLine.data(), endedWriteLine.size());
  endBy(signal);
}

} // namespace

void install() {
  for (const int signal : kInterrupts) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, system calls under way could fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
}

DuringWrite::DuringWrite(const std::string &output) {
  endedWriteLine = "\nlexorn: interrupted again: the write of '" + output +
                   "' ended part-way; a temporary file may be left beside it\n";
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writing = 1;
}

DuringWrite::~DuringWrite() { writing = 0; }

void endIfInterrupted(const std::vector<std::string> &unwritten) {
  if (const int signal = waiting) {
    if (!unwritten.empty())
      std::fputs(unwrittenLine(unwritten).c_str(), stderr);
    endBy(signal);
  }
}

} // namespace lexorn::cli::interrupts
