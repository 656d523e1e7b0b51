// Overflow-checked size arithmetic. Sizes that come from outside data (a
// node length, a variable size, a count in a table) are combined only through
// these, so a hostile value fails the operation instead of wrapping around.
#pragma once

#include "Uefi.h"

// Each returns TRUE and stores the result when it fits in UINTN; otherwise
// returns FALSE and leaves *Result untouched.
inline BOOLEAN SafeAdd(UINTN A, UINTN B, UINTN *Result) {
  UINTN R;
  if (__builtin_add_overflow(A, B, &R)) {
    return FALSE;
  }
  *Result = R;
  return TRUE;
}

inline BOOLEAN SafeSub(UINTN A, UINTN B, UINTN *Result) {
  if (B > A) {
    return FALSE;
  }
  *Result = A - B;
  return TRUE;
}

inline BOOLEAN SafeMul(UINTN A, UINTN B, UINTN *Result) {
  UINTN R;
  if (__builtin_mul_overflow(A, B, &R)) {
    return FALSE;
  }
  *Result = R;
  return TRUE;
}
