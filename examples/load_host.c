/* A host that loads Lexorn at run time, as plug-in hosts do: dlopen on
 * POSIX systems, LoadLibrary on Windows.
 *
 *   load_host LIBRARY OUTFILE
 *
 * loads LIBRARY, adds three entries, writes OUTFILE, unloads it. */
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#define LEXORN_CALL __cdecl
typedef HMODULE Library;
static Library openLibrary(const char *path) { return LoadLibraryA(path); }
static void *symbol(Library library, const char *name) {
  return (void *)GetProcAddress(library, name);
}
static void closeLibrary(Library library) { FreeLibrary(library); }
#else
#include <dlfcn.h>
#define LEXORN_CALL
typedef void *Library;
static Library openLibrary(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *symbol(Library library, const char *name) { return dlsym(library, name); }
static void closeLibrary(Library library) { dlclose(library); }
#endif

typedef int32_t(LEXORN_CALL *AppendFunction)(const char *text);
typedef int32_t(LEXORN_CALL *SortFunction)(void);
typedef int32_t(LEXORN_CALL *MakeLexornFunction)(const char *path, const char *prefix);

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: load_host LIBRARY OUTFILE\n");
    return 2;
  }
  Library library = openLibrary(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  /* Function pointers and object pointers have the same size on every
   * platform that has dlopen or LoadLibrary. */
  AppendFunction append = (AppendFunction)symbol(library, "append");
  SortFunction sort = (SortFunction)symbol(library, "sort");
  MakeLexornFunction makeLexorn = (MakeLexornFunction)symbol(library, "makeLexorn");
  if (append == NULL || sort == NULL || makeLexorn == NULL) {
    fprintf(stderr, "%s is not Lexorn\n", argv[1]);
    return 1;
  }
  append("pear");
  append("apple");
  append("fig");
  sort();
  int32_t written = makeLexorn(argv[2], "");
  closeLibrary(library);
  printf("%s: %ld entries\n", argv[2], (long)written);
  return written == 3 ? 0 : 1;
}
