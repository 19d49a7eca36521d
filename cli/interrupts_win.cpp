#include "interrupts.h"

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn::cli::interrupts {

namespace {

// The handler runs on a thread of its own, which the system starts.
std::atomic<bool> writing{false};
std::atomic<bool> waiting{false};

// What a process ended by Ctrl-C returns.
constexpr UINT kInterruptedStatus = 0xC000013A;

BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  if (writing.load() && !waiting.exchange(true))
    return TRUE; // the write goes on; the program ends after it
  return FALSE;  // the system's own action: the program ends at once
}

} // namespace

void install() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

DuringWrite::DuringWrite() { writing.store(true); }
DuringWrite::~DuringWrite() { writing.store(false); }

void endIfInterrupted() {
  if (waiting.load())
    ExitProcess(kInterruptedStatus);
}

} // namespace lexorn::cli::interrupts
