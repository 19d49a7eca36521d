/*
 * Holds back the first signal that arrives during a write and lets any other end the process at
 * once. The handler shares two flags with the rest: DuringWrite sets and clears one, and
 * endIfInterrupted() acts on the signal kept in the other after the write.
 */
#include "interrupts.h"

#include <csignal>

namespace lexorn::cli::interrupts {

namespace {

volatile std::sig_atomic_t writing = 0;
volatile std::sig_atomic_t waiting = 0; // the signal that waits, or 0

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// As the signal's own action would: the default action, raised again.
void endBy(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void onInterrupt(int signal) {
  if (writing != 0 && waiting == 0)
    waiting = signal;
  else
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

DuringWrite::DuringWrite() { writing = 1; }
DuringWrite::~DuringWrite() { writing = 0; }

void endIfInterrupted() {
  if (const int signal = waiting)
    endBy(signal);
}

} // namespace lexorn::cli::interrupts
