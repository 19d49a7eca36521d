#pragma once

#include <cstddef>

namespace lexorn::testing {

// The stack that the header says every call works in, which the tests give
// a host thread that makes every call.
constexpr std::size_t kSmallStackBytes = std::size_t{64} << 10;

} // namespace lexorn::testing
