/* A host that includes <curses.h> before the header, whose clear() macro is
 * defined here as curses defines it: the header still declares the
 * library's clear(), which (clear)() calls, while clear() stays curses'. */
#define clear() curses_clear()

#include "lexorn.h"

static int cursesCleared = 0;
static int curses_clear(void) { return ++cursesCleared; }

int main(void) {
  if (append("word") != 1 || (clear)() != 1 || makeLexorn("unused.ini", "") != -1)
    return 1;
  return clear() == 1 && cursesCleared == 1 ? 0 : 2;
}
