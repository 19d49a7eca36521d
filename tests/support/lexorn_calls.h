#pragma once

// The six functions of the library as pointers, however it was reached: linked
// in, or loaded and looked up by name.

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define LEXORN_TEST_CALL __cdecl
#else
#define LEXORN_TEST_CALL
#endif

namespace lexorn::testing {

struct LexornCalls {
  std::int32_t(LEXORN_TEST_CALL *append)(const char *);
  std::int32_t(LEXORN_TEST_CALL *appendFromFile)(const char *);
  std::int32_t(LEXORN_TEST_CALL *clear)();
  std::int32_t(LEXORN_TEST_CALL *sort)();
  std::int32_t(LEXORN_TEST_CALL *unique)();
  std::int32_t(LEXORN_TEST_CALL *makeLexorn)(const char *, const char *);
};

} // namespace lexorn::testing
