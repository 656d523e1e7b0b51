/*
 * Copies, fills and compares memory byte by byte, and builds the GUID helpers on those loops. In
 * an image the C memory functions forward here too, so these loops must not themselves turn into
 * calls to them.
 */
#include "BaseMemoryLib.h"

// Without no_builtin the compiler may replace the loops by a memcpy or memmove call, which in an
// image leads back here without end.
__attribute__((no_builtin)) VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  auto *D = static_cast<UINT8 *>(Destination);
  auto *S = static_cast<const UINT8 *>(Source);
  if (Length == 0 || D == S) {
    return Destination;
  }
  // With S at 0, D at 2 and Length 4, a forward copy would overwrite bytes 2 and 3 before reading
  // them, so that case runs backward.
  if (D < S || D >= S + Length) {
    for (UINTN I = 0; I < Length; I++) {
      D[I] = S[I];
    }
  } else {
    for (UINTN I = Length; I > 0; I--) {
      D[I - 1] = S[I - 1];
    }
  }
  return Destination;
}

__attribute__((no_builtin)) VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  // Volatile keeps the stores even when the buffer is not read afterwards.
  auto *B = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN I = 0; I < Length; I++) {
    B[I] = Value;
  }
  return Buffer;
}

VOID *ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

INTN CompareMem(const VOID *DestinationBuffer, const VOID *SourceBuffer, UINTN Length) {
  auto *A = static_cast<const UINT8 *>(DestinationBuffer);
  auto *B = static_cast<const UINT8 *>(SourceBuffer);
  for (UINTN I = 0; I < Length; I++) {
    if (A[I] != B[I]) {
      return (INTN)A[I] - (INTN)B[I];
    }
  }
  return 0;
}

BOOLEAN CompareGuid(const EFI_GUID *Guid1, const EFI_GUID *Guid2) { return CompareMem(Guid1, Guid2, sizeof(EFI_GUID)) == 0; }

EFI_GUID *CopyGuid(EFI_GUID *DestinationGuid, const EFI_GUID *SourceGuid) {
  CopyMem(DestinationGuid, SourceGuid, sizeof(EFI_GUID));
  return DestinationGuid;
}

BOOLEAN IsZeroGuid(const EFI_GUID *Guid) {
  static const EFI_GUID Zero = {};
  return CompareGuid(Guid, &Zero);
}

#if defined(OQ_UEFI_IMAGE)
// The compiler may emit calls to these in freestanding code; images have no C
// library, so they are defined here. The host uses the C library's.
extern "C" {
void *memcpy(void *Destination, const void *Source, size_t Length) { return CopyMem(Destination, Source, Length); }
void *memmove(void *Destination, const void *Source, size_t Length) { return CopyMem(Destination, Source, Length); }
void *memset(void *Buffer, int Value, size_t Length) { return SetMem(Buffer, Length, (UINT8)Value); }
int memcmp(const void *A, const void *B, size_t Length) {
  INTN R = CompareMem(A, B, Length);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}
}
#endif
