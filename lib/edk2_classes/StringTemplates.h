// One implementation of the string functions for both character types; the
// CHAR16 and CHAR8 entry points of BaseLib.h are thin wrappers around these.
// Private to the library.
#pragma once

#include "BaseLib.h"
#include "Cxx.h"

namespace oq::str {

template <class C> UINTN Length(const C *S) {
  if (S == NULL) {
    return 0;
  }
  UINTN N = 0;
  while (S[N] != 0) {
    N++;
  }
  return N;
}

template <class C> UINTN BoundedLength(const C *S, UINTN Max) {
  if (S == NULL) {
    return 0;
  }
  UINTN N = 0;
  while (N < Max && S[N] != 0) {
    N++;
  }
  return N;
}

template <class C> INTN Compare(const C *A, const C *B) {
  while (*A != 0 && *A == *B) {
    A++;
    B++;
  }
  return (INTN)*A - (INTN)*B;
}

template <class C> INTN CompareN(const C *A, const C *B, UINTN N) {
  if (N == 0) {
    return 0;
  }
  while (*A != 0 && *A == *B && N > 1) {
    A++;
    B++;
    N--;
  }
  return (INTN)*A - (INTN)*B;
}

// Byte ranges [A, A+ASize) and [B, B+BSize) share a byte.
inline BOOLEAN Overlap(const VOID *A, UINTN ASize, const VOID *B, UINTN BSize) {
  UINTN PA = (UINTN)A;
  UINTN PB = (UINTN)B;
  return (PA <= PB && PB - PA < ASize) || (PB < PA && PA - PB < BSize);
}

template <class D, class S> BOOLEAN BadArguments(const D *Destination, UINTN DestMax, const S *Source) {
  return Destination == NULL || Source == NULL || DestMax == 0 || DestMax > OQ_RSIZE_MAX;
}

// Copies Count characters and the terminator; the caller has checked sizes.
template <class D, class S> VOID CopyChars(D *Destination, const S *Source, UINTN Count) {
  for (UINTN I = 0; I < Count; I++) {
    Destination[I] = (D)Source[I];
  }
  Destination[Count] = 0;
}

// At most Length characters of Source (all of it when Length is MAX_UINTN)
// copied to Destination.
template <class C> RETURN_STATUS CopyN(C *Destination, UINTN DestMax, const C *Source, UINTN Length) {
  if (BadArguments(Destination, DestMax, Source)) {
    return RETURN_INVALID_PARAMETER;
  }
  UINTN SourceLen = BoundedLength(Source, oq::Min(DestMax, Length));
  if (SourceLen >= DestMax) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (Overlap(Destination, DestMax * sizeof(C), Source, (SourceLen + 1) * sizeof(C))) {
    return RETURN_ACCESS_DENIED;
  }
  CopyChars(Destination, Source, SourceLen);
  return RETURN_SUCCESS;
}

template <class C> RETURN_STATUS CatN(C *Destination, UINTN DestMax, const C *Source, UINTN Length) {
  if (BadArguments(Destination, DestMax, Source)) {
    return RETURN_INVALID_PARAMETER;
  }
  UINTN DestLen = BoundedLength(Destination, DestMax);
  UINTN CopyLen = DestMax - DestLen;
  if (CopyLen == 0) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  UINTN SourceLen = BoundedLength(Source, oq::Min(CopyLen, Length));
  if (SourceLen >= CopyLen) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (Overlap(Destination, DestMax * sizeof(C), Source, (SourceLen + 1) * sizeof(C))) {
    return RETURN_ACCESS_DENIED;
  }
  CopyChars(Destination + DestLen, Source, SourceLen);
  return RETURN_SUCCESS;
}

template <class C> C *Find(const C *String, const C *Search) {
  if (String == NULL || Search == NULL) {
    return NULL;
  }
  if (*Search == 0) {
    return const_cast<C *>(String);
  }
  for (; *String != 0; String++) {
    UINTN I = 0;
    while (Search[I] != 0 && String[I] == Search[I]) {
      I++;
    }
    if (Search[I] == 0) {
      return const_cast<C *>(String);
    }
  }
  return NULL;
}

// Character-width conversion; Check rejects characters the target cannot hold.
template <class D, class S> RETURN_STATUS Convert(const S *Source, D *Destination, UINTN DestMax) {
  if (BadArguments(Destination, DestMax, Source)) {
    return RETURN_INVALID_PARAMETER;
  }
  UINTN SourceLen = BoundedLength(Source, DestMax);
  if (SourceLen >= DestMax) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (Overlap(Destination, DestMax * sizeof(D), Source, (SourceLen + 1) * sizeof(S))) {
    return RETURN_ACCESS_DENIED;
  }
  for (UINTN I = 0; I < SourceLen; I++) {
    if ((UINTN)(UINT16)Source[I] > (UINTN)(D)~(D)0) {
      return RETURN_INVALID_PARAMETER;
    }
  }
  CopyChars(Destination, Source, SourceLen);
  return RETURN_SUCCESS;
}

}  // namespace oq::str
