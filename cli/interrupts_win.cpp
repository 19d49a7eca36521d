#include "interrupts.h"

#include <atomic>
#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn::cli::interrupts {

namespace {

// The handler runs on a thread of its own, which the system starts.
std::atomic<bool> writing{false};
std::atomic<bool> waiting{false};
// What a second interrupt says, made before the write begins.
std::string endedWriteLine;

// What a process ended by Ctrl-C returns.
constexpr UINT kInterruptedStatus = 0xC000013A;

BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  if (writing.load() && !waiting.exchange(true))
    return TRUE; // the write goes on; the program ends after it
  if (writing.load()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), endedWriteLine.data(),
              static_cast<DWORD>(endedWriteLine.size()), &written, nullptr);
  }
  return FALSE; // the system's own action: the program ends at once
}

} // namespace

void install() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

DuringWrite::DuringWrite(const std::string &output) {
  endedWriteLine = "\r\nlexorn: interrupted again: the write of '" + output +
                   "' ended part-way; a temporary file may be left beside it\r\n";
  writing.store(true);
}

DuringWrite::~DuringWrite() { writing.store(false); }

void endIfInterrupted(const std::vector<std::string> &unwritten) {
  if (waiting.load()) {
    if (!unwritten.empty())
      std::fputs(unwrittenLine(unwritten).c_str(), stderr);
    ExitProcess(kInterruptedStatus);
  }
}

} // namespace lexorn::cli::interrupts
