// The Windows entry point.  Loading never fails, and only one notification
// needs any work: the word list is a static object, built and destroyed by
// the C++ runtime at process attach and detach, but at the end of the
// process it must not wait for threads that are gone.  Built for Windows
// only.

#include "word_list_instance.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  // A detach with `reserved` set comes from a process that is terminating,
  // before the runtime destroys static objects.
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr)
    lexorn::processIsEnding();
  return TRUE;
}
