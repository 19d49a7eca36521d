/* A host that MSVC's linker links against Lexorn.lib: no C runtime, so that
 * it builds without the MSVC libraries; kernel32 gives it its exit. */
#include <lexorn.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);

void hostStart(void) {
  int ok = append("pear") == 1 && append("apple") == 1 && sort() == 1 &&
           makeLexorn("host-out\\words.ini", "") == 2 && (clear)() == 1;
  ExitProcess(ok ? 0 : 1);
}
