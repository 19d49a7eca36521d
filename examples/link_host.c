/* A host that links Lexorn: builds a word database from a word file.
 *
 *   link_host WORDFILE OUTDIR
 *
 * writes OUTDIR/words.ini with every distinct entry in byte order and
 * OUTDIR/words-a.ini with those that begin with "a". */
#include <lexorn.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  char all[4096], onlyA[4096];
  if (argc != 3 || strlen(argv[2]) > 4000) {
    fprintf(stderr, "usage: link_host WORDFILE OUTDIR\n");
    return 2;
  }
  snprintf(all, sizeof all, "%s/words.ini", argv[2]);
  snprintf(onlyA, sizeof onlyA, "%s/words-a.ini", argv[2]);

  if (appendFromFile(argv[1]) != 1) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  append("zucchini");
  sort();
  unique();
  int32_t written = makeLexorn(all, "");
  int32_t withA = makeLexorn(onlyA, "a");
  clear();
  printf("%s: %ld entries\n%s: %ld entries\n", all, (long)written, onlyA, (long)withA);
  return written > 0 && withA >= 0 ? 0 : 1;
}
