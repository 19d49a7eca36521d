/* The six names with no version node, as a build of the library before the
 * node had them: a host linked against this records no version.  Each
 * fails, so that a host that ran against it instead of the library shows. */
#include <lexorn.h>

int32_t LEXORN_CALL appendFromFile(const char *path) { return (void)path, 0; }
int32_t LEXORN_CALL append(const char *text) { return (void)text, 0; }
int32_t(LEXORN_CALL clear)(void) { return 0; }
int32_t LEXORN_CALL unique(void) { return 0; }
int32_t LEXORN_CALL sort(void) { return 0; }
int32_t LEXORN_CALL makeLexorn(const char *path, const char *prefix) {
  return (void)path, (void)prefix, -1;
}
