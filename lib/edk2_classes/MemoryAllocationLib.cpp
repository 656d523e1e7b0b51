/*
 * Wraps the boot services pool so that failure shows as NULL instead of a status; the other
 * allocators build on AllocatePool.
 */
#include "MemoryAllocationLib.h"

#include "BaseMemoryLib.h"
#include "Cxx.h"
#include "UefiBootServicesTableLib.h"

VOID *AllocatePool(UINTN AllocationSize) {
  // Without boot services there is no pool, so every allocator here returns NULL.
  if (gBS == NULL) {
    return NULL;
  }
  VOID *Buffer = NULL;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, AllocationSize, &Buffer))) {
    return NULL;
  }
  return Buffer;
}

VOID *AllocateZeroPool(UINTN AllocationSize) {
  VOID *Buffer = AllocatePool(AllocationSize);
  if (Buffer != NULL) {
    ZeroMem(Buffer, AllocationSize);
  }
  return Buffer;
}

VOID *AllocateCopyPool(UINTN AllocationSize, const VOID *Buffer) {
  // A NULL source is accepted only for a copy of 0 bytes.
  if (Buffer == NULL && AllocationSize != 0) {
    return NULL;
  }
  VOID *Copy = AllocatePool(AllocationSize);
  if (Copy != NULL) {
    CopyMem(Copy, Buffer, AllocationSize);
  }
  return Copy;
}

VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer) {
  VOID *NewBuffer = AllocateZeroPool(NewSize);
  if (NewBuffer != NULL && OldBuffer != NULL) {
    // The old block is freed only after its contents are copied; when shrinking, the tail is
    // dropped.
    CopyMem(NewBuffer, OldBuffer, oq::Min(OldSize, NewSize));
    FreePool(OldBuffer);
  }
  return NewBuffer;
}

VOID FreePool(VOID *Buffer) {
  if (Buffer != NULL && gBS != NULL) {
    gBS->FreePool(Buffer);
  }
}
