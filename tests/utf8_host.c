/* A Windows host whose manifest sets the active code page to UTF-8
 * (utf8_host.rc): Lexorn.dll then takes its paths as UTF-8, so that a host
 * on a Western code page reads and writes names of any script.
 *   utf8_host FOLDER   -- exits 0 when both names work */
#include <lexorn.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 2 || SetCurrentDirectoryA(argv[1]) == 0)
    return 2;
  if (GetACP() != CP_UTF8) {
    printf("the active code page is %u, not UTF-8: the manifest was not taken\n", GetACP());
    return 3;
  }
  FILE *words = _wfopen(L"s\u0142owa.txt", L"wb"); /* słowa.txt */
  if (words == NULL)
    return 4;
  fputs("\xc5\xbc\xc3\xb3\xc5\x82w\n", words); /* żółw */
  fclose(words);
  if (appendFromFile("s\xc5\x82owa.txt") != 1) {
    printf("appendFromFile of a UTF-8 name failed\n");
    return 5;
  }
  if (makeLexorn("wynik-\xc5\x82.ini", "") != 1) { /* wynik-ł.ini */
    printf("makeLexorn of a UTF-8 name failed\n");
    return 6;
  }
  FILE *written = _wfopen(L"wynik-\u0142.ini", L"rb");
  char text[64] = {0};
  const size_t got = written != NULL ? fread(text, 1, sizeof text - 1, written) : 0;
  if (written != NULL)
    fclose(written);
  const char expected[] = "[word]\r\n0=\"\xc5\xbc\xc3\xb3\xc5\x82w\"\r\n";
  if (got != sizeof expected - 1 || memcmp(text, expected, got) != 0) {
    printf("the file under its wide name holds %zu other bytes\n", got);
    return 7;
  }
  printf("UTF-8 names read and written\n");
  return 0;
}
