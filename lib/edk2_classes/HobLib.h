// HOB library functions with EDK II's names and signatures, over the HOB
// list recorded by the library constructor (PI 1.8, volume 3). The header
// accessors (GET_HOB_TYPE, GET_GUID_HOB_DATA, GET_GUID_HOB_DATA_SIZE ...) are
// in Hob.h.
#pragma once

#include "Hob.h"
#include "Uefi.h"

// The start of the HOB list, or NULL when the firmware published none.
VOID *GetHobList(VOID);

// The first HOB of Type at or after HobStart, or NULL. The walk stops at
// the end of the list and at a HOB shorter than its generic header.
VOID *GetNextHob(UINT16 Type, const VOID *HobStart);
VOID *GetFirstHob(UINT16 Type);

// The first GUID-extension HOB named Guid at or after HobStart, or NULL.
VOID *GetNextGuidHob(const EFI_GUID *Guid, const VOID *HobStart);
VOID *GetFirstGuidHob(const EFI_GUID *Guid);
