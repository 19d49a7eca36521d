#pragma once

// The six functions of the library as pointers, however it was reached: linked
// in, or loaded and looked up by name.

#include "lexorn.h"

#include <cstdint>

namespace lexorn::testing {

struct LexornCalls {
  std::int32_t(LEXORN_CALL *append)(const char *);
  std::int32_t(LEXORN_CALL *appendFromFile)(const char *);
  std::int32_t(LEXORN_CALL *clear)();
  std::int32_t(LEXORN_CALL *sort)();
  std::int32_t(LEXORN_CALL *unique)();
  std::int32_t(LEXORN_CALL *makeLexorn)(const char *, const char *);
};

} // namespace lexorn::testing
