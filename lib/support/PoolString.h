// A CHAR16 string grown in pool, for texts whose length is not known up
// front (device-path text, CatSPrint). Any allocation failure is remembered:
// Finish() then gives NULL instead of a partial text.
#pragma once

#include "PrintLib.h"

class PoolStringBuilder {
public:
  PoolStringBuilder() = default;
  PoolStringBuilder(const PoolStringBuilder &) = delete;
  PoolStringBuilder &operator=(const PoolStringBuilder &) = delete;
  ~PoolStringBuilder();

  VOID Print(const CHAR16 *Format, ...);
  VOID VPrint(const CHAR16 *Format, VA_LIST Marker);
  VOID Append(const CHAR16 *Text);
  // Appends Count characters of Text (stopping early at a NUL).
  VOID AppendN(const CHAR16 *Text, UINTN Count);
  VOID AppendChar(CHAR16 C);

  UINTN Length() const { return Length_; }
  BOOLEAN Failed() const { return Failed_; }
  CHAR16 Last() const { return Length_ == 0 ? 0 : Str_[Length_ - 1]; }

  // Hands the NUL-terminated text (an empty text when nothing was added) to
  // the caller, or NULL after a failed allocation.
  CHAR16 *Finish();

private:
  BOOLEAN Reserve(UINTN MoreChars);

  CHAR16 *Str_ = NULL;
  UINTN Length_ = 0;
  UINTN Capacity_ = 0;  // characters, terminator included
  BOOLEAN Failed_ = FALSE;
};
