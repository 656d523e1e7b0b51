// Pool allocation with EDK II's names and signatures. Every block comes from
// gBS->AllocatePool(EfiBootServicesData) and goes back through gBS->FreePool,
// so blocks can be handed to and released by other components.
#pragma once

#include "Uefi.h"

VOID *AllocatePool(UINTN AllocationSize);
VOID *AllocateZeroPool(UINTN AllocationSize);
VOID *AllocateCopyPool(UINTN AllocationSize, const VOID *Buffer);
// Allocates NewSize bytes, copies the first min(OldSize, NewSize) bytes of
// OldBuffer (which may be NULL) and zero-fills the rest, then frees OldBuffer.
// On failure returns NULL and OldBuffer stays allocated and unchanged.
VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer);
// Releasing NULL does nothing.
VOID FreePool(VOID *Buffer);

// Free-and-clear: releases *Buffer and sets the caller's pointer to NULL in
// one step, so a later release of the same variable is harmless.
template <class T> inline VOID FreePoolAndClear(T **Buffer) {
  if (Buffer != NULL) {
    FreePool((VOID *)*Buffer);  // nothing for NULL
    *Buffer = NULL;
  }
}
