#pragma once

#include "list_consistency.h"

#include <gtest/gtest.h>

namespace lexorn::testing {

// The list's consistency as a test's expectation.
inline void expectConsistent(const WordList &list) { EXPECT_EQ(inconsistencyOf(list), ""); }

} // namespace lexorn::testing
