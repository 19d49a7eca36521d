#pragma once

// Checks that cost time on every call, on in Debug builds and in the builds
// that define LEXORN_DEBUG_CHECKS (the sanitizer and fuzz builds): a check
// that fails ends the process with a message, where going on would give a
// wrong result.

#include <cstdio>
#include <cstdlib>

namespace lexorn {

#if defined(LEXORN_DEBUG_CHECKS) || !defined(NDEBUG)
constexpr bool kDebugChecks = true;
#else
constexpr bool kDebugChecks = false;
#endif

// Where the checks are on, ends the process with `what` unless `holds`.
inline void checkHolds(bool holds, const char *what) {
  if (kDebugChecks && !holds) {
    std::fprintf(stderr, "lexorn: %s\n", what);
    std::abort();
  }
}

} // namespace lexorn
