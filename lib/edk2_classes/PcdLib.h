// Dynamic PCD access with EDK II's PcdLib names. Tokens of the default
// token space go through EDK II's PCD_PROTOCOL by token number; tokens named
// by token-space GUID and number go through the PI EFI_PCD_PROTOCOL. Each
// protocol is located on first use and cached; while one is missing its
// getters answer FALSE / 0 / NULL and its setters RETURN_NOT_FOUND.
#pragma once

#include "BaseLib.h"
#include "Protocol/Pcd.h"
#include "Protocol/PiPcd.h"
#include "Uefi.h"

UINT8 LibPcdGet8(UINTN TokenNumber);
UINT16 LibPcdGet16(UINTN TokenNumber);
UINT32 LibPcdGet32(UINTN TokenNumber);
UINT64 LibPcdGet64(UINTN TokenNumber);
BOOLEAN LibPcdGetBool(UINTN TokenNumber);
VOID *LibPcdGetPtr(UINTN TokenNumber);
UINTN LibPcdGetSize(UINTN TokenNumber);
RETURN_STATUS LibPcdSet8S(UINTN TokenNumber, UINT8 Value);
RETURN_STATUS LibPcdSet16S(UINTN TokenNumber, UINT16 Value);
RETURN_STATUS LibPcdSet32S(UINTN TokenNumber, UINT32 Value);
RETURN_STATUS LibPcdSet64S(UINTN TokenNumber, UINT64 Value);
RETURN_STATUS LibPcdSetBoolS(UINTN TokenNumber, BOOLEAN Value);

UINT8 LibPcdGetEx8(const GUID *Guid, UINTN TokenNumber);
UINT16 LibPcdGetEx16(const GUID *Guid, UINTN TokenNumber);
UINT32 LibPcdGetEx32(const GUID *Guid, UINTN TokenNumber);
UINT64 LibPcdGetEx64(const GUID *Guid, UINTN TokenNumber);
BOOLEAN LibPcdGetExBool(const GUID *Guid, UINTN TokenNumber);
VOID *LibPcdGetExPtr(const GUID *Guid, UINTN TokenNumber);
UINTN LibPcdGetExSize(const GUID *Guid, UINTN TokenNumber);
RETURN_STATUS LibPcdSetEx8S(const GUID *Guid, UINTN TokenNumber, UINT8 Value);
RETURN_STATUS LibPcdSetEx16S(const GUID *Guid, UINTN TokenNumber, UINT16 Value);
RETURN_STATUS LibPcdSetEx32S(const GUID *Guid, UINTN TokenNumber, UINT32 Value);
RETURN_STATUS LibPcdSetEx64S(const GUID *Guid, UINTN TokenNumber, UINT64 Value);
RETURN_STATUS LibPcdSetExBoolS(const GUID *Guid, UINTN TokenNumber, BOOLEAN Value);
