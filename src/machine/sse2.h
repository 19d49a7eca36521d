#pragma once

// SSE2, where the target has it: every x86-64 processor, and 32-bit builds
// for processors since the Pentium 4.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LEXORN_SSE2 1
#else
#define LEXORN_SSE2 0
#endif
