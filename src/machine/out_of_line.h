#pragma once

// Keeps a function out of the loops it is called from, so that their
// registers are not spent on its rare work: a call that seldom runs costs
// less than a loop that saves and restores registers on every pass.
#if defined(_MSC_VER)
#define LEXORN_OUT_OF_LINE __declspec(noinline)
#else
#define LEXORN_OUT_OF_LINE __attribute__((noinline))
#endif
