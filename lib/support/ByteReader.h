// A bounds-checked view of outside bytes: variables, sectors, descriptors,
// tables written by other drivers. Every read states its offset and size and
// fails when it does not fit; nothing is ever read past the view.
#pragma once

#include "BaseMemoryLib.h"
#include "SafeMath.h"

class ByteReader {
public:
  constexpr ByteReader() = default;
  constexpr ByteReader(const VOID *Data, UINTN Size) : Data_(static_cast<const UINT8 *>(Data)), Size_(Data ? Size : 0) {}

  constexpr const UINT8 *Data() const { return Data_; }
  constexpr UINTN Size() const { return Size_; }

  // TRUE when [Offset, Offset + Length) lies inside the view.
  BOOLEAN Fits(UINTN Offset, UINTN Length) const {
    UINTN End;
    return SafeAdd(Offset, Length, &End) && End <= Size_;
  }

  // Copies a T from Offset (no alignment needed). On failure *Out is untouched.
  // Every type reads through the one ReadBytes.
  template <class T> BOOLEAN Read(UINTN Offset, T *Out) const {
    static_assert(__is_trivially_copyable(T), "ByteReader reads plain records only");
    return ReadBytes(Offset, Out, sizeof(T));
  }

  BOOLEAN ReadBytes(UINTN Offset, VOID *Buffer, UINTN Length) const {
    if (!Fits(Offset, Length)) {
      return FALSE;
    }
    CopyMem(Buffer, Data_ + Offset, Length);
    return TRUE;
  }

  // Pointer to Length bytes at Offset, or NULL when they do not fit.
  const UINT8 *Pointer(UINTN Offset, UINTN Length) const { return Fits(Offset, Length) ? Data_ + Offset : NULL; }

  // The view of [Offset, Offset + Length). On failure *Out is untouched.
  BOOLEAN Sub(UINTN Offset, UINTN Length, ByteReader *Out) const {
    if (!Fits(Offset, Length)) {
      return FALSE;
    }
    *Out = ByteReader(Data_ + Offset, Length);
    return TRUE;
  }

  // The view from Offset to the end; FALSE when Offset lies past it.
  BOOLEAN Tail(UINTN Offset, ByteReader *Out) const {
    if (Offset > Size_) {
      return FALSE;
    }
    *Out = ByteReader(Data_ + Offset, Size_ - Offset);
    return TRUE;
  }

private:
  const UINT8 *Data_ = NULL;
  UINTN Size_ = 0;
};
