// The Windows entry point.  Loading never fails and no notification needs any
// work: the word list is a static object, built and destroyed by the C++
// runtime at process attach and detach.

#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

#endif
