// The invariant check of the machine-level fuzzers: a broken invariant
// prints what it is and where, then ends the run with a crash that
// libFuzzer reports together with its input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(Condition, What)                                                                   \
  do {                                                                                                  \
    if (!(Condition)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, What, #Condition); \
      std::abort();                                                                                     \
    }                                                                                                   \
  } while (0)
