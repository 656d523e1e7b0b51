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

// The length of a text that must end within Capacity characters; a text
// without its NUL there breaks the invariant.
template <class CHAR> size_t FuzzTerminatedLength(const CHAR *Text, size_t Capacity) {
  size_t Length = 0;
  while (Length < Capacity && Text[Length] != 0) {
    Length++;
  }
  FUZZ_CHECK(Length < Capacity);
  return Length;
}

// Splits an input into three parts: its first two bytes say where (as
// fractions of the rest), the parts are the bytes behind them.
struct FuzzThreeParts {
  const uint8_t *Part[3];
  size_t Size[3];
};
inline bool FuzzSplitThree(const uint8_t *Data, size_t Size, FuzzThreeParts *Out) {
  if (Size < 2) {
    return false;
  }
  size_t Rest = Size - 2;
  size_t First = Data[0] * Rest / 255;
  size_t Second = First + Data[1] * (Rest - First) / 255;
  *Out = {{Data + 2, Data + 2 + First, Data + 2 + Second}, {First, Second - First, Size - 2 - Second}};
  return true;
}
