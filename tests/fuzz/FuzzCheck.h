// The invariant check of the fuzz targets: a broken invariant ends the run
// with a crash that libFuzzer reports together with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#define FUZZ_CHECK(Condition) \
  do {                        \
    if (!(Condition)) {       \
      abort();                \
    }                         \
  } while (0)

// The little-endian field of Bytes bytes at P, for invariants that recompute
// what the parser read.
inline uint64_t FuzzLe(const uint8_t *P, size_t Bytes) {
  uint64_t V = 0;
  for (size_t I = 0; I < Bytes; I++) {
    V |= uint64_t(P[I]) << (8 * I);
  }
  return V;
}
