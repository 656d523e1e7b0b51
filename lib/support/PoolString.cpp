/*
 * Builds a CHAR16 text in one growing pool block. Print and Append calls reserve room first and
 * then write at Length_, and Finish hands the block over. The first failure sets Failed_, after
 * which Reserve refuses and later additions do nothing.
 */
#include "PoolString.h"

#include "Cxx.h"
#include "MemoryAllocationLib.h"
#include "SafeMath.h"

PoolStringBuilder::~PoolStringBuilder() { FreePool(Str_); }

BOOLEAN PoolStringBuilder::Reserve(UINTN MoreChars) {
  if (Failed_) {
    return FALSE;
  }
  UINTN Need;
  if (!SafeAdd(Length_, MoreChars, &Need) || !SafeAdd(Need, 1, &Need)) {
    Failed_ = TRUE;
    return FALSE;
  }
  if (Need <= Capacity_) {
    return TRUE;
  }
  // Doubling keeps repeated small appends cheap. With Capacity_ 64 and Length_ 60, ten more
  // characters need 71, so 128 are allocated.
  UINTN NewCapacity = oq::Max(oq::Max(Need, Capacity_ * 2), (UINTN)64);
  UINTN Bytes;
  if (!SafeMul(NewCapacity, sizeof(CHAR16), &Bytes)) {
    Failed_ = TRUE;
    return FALSE;
  }
  auto *NewStr = static_cast<CHAR16 *>(ReallocatePool(Capacity_ * sizeof(CHAR16), Bytes, Str_));
  if (NewStr == NULL) {
    Failed_ = TRUE;
    return FALSE;
  }
  // Str_ is replaced only after success, so the destructor still has the old block to free after a
  // failure.
  Str_ = NewStr;
  Capacity_ = NewCapacity;
  return TRUE;
}

VOID PoolStringBuilder::VPrint(const CHAR16 *Format, VA_LIST Marker) {
  UINTN More = SPrintLength(Format, Marker);
  if (!Reserve(More)) {
    return;
  }
  Length_ += UnicodeVSPrint(Str_ + Length_, (Capacity_ - Length_) * sizeof(CHAR16), Format, Marker);
}

VOID PoolStringBuilder::Print(const CHAR16 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  VPrint(Format, Marker);
  VA_END(Marker);
}

VOID PoolStringBuilder::AppendN(const CHAR16 *Text, UINTN Count) {
  UINTN N = 0;
  // Count is tested first, so Text needs no terminator when it holds Count characters.
  while (N < Count && Text[N] != 0) {
    N++;
  }
  if (!Reserve(N)) {
    return;
  }
  for (UINTN I = 0; I < N; I++) {
    Str_[Length_++] = Text[I];
  }
  Str_[Length_] = 0;
}

VOID PoolStringBuilder::Append(const CHAR16 *Text) { AppendN(Text, MAX_UINTN); }

VOID PoolStringBuilder::AppendChar(CHAR16 C) {
  CHAR16 Text[2] = {C, 0};
  AppendN(Text, 1);
}

CHAR16 *PoolStringBuilder::Finish() {
  // Reserve(0) still asks for the terminator, which gives an empty text a real block.
  if (Failed_ || !Reserve(0)) {
    return NULL;
  }
  Str_[Length_] = 0;
  CHAR16 *Result = Str_;
  Str_ = NULL;
  Length_ = Capacity_ = 0;
  return Result;
}
