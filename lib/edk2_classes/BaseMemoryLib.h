// Memory functions with EDK II's names and signatures.
#pragma once

#include "Uefi.h"

// The buffers may overlap; with Length 0 neither is accessed.
VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length);
VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value);
VOID *ZeroMem(VOID *Buffer, UINTN Length);
// Returns 0 for equal buffers, otherwise the difference of the first unequal bytes, taken as
// unsigned.
INTN CompareMem(const VOID *DestinationBuffer, const VOID *SourceBuffer, UINTN Length);
BOOLEAN CompareGuid(const EFI_GUID *Guid1, const EFI_GUID *Guid2);
EFI_GUID *CopyGuid(EFI_GUID *DestinationGuid, const EFI_GUID *SourceGuid);
BOOLEAN IsZeroGuid(const EFI_GUID *Guid);
