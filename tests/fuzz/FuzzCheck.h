// The invariant check of the fuzz targets: a broken invariant ends the run
// with a crash that libFuzzer reports together with its input.
#pragma once

#include <cstdlib>

#define FUZZ_CHECK(Condition) \
  do {                        \
    if (!(Condition)) {       \
      abort();                \
    }                         \
  } while (0)
