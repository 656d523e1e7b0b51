// PreBootAuthDataProtocol: the data service of the pre-boot authentication
// product. It hands out the buffer the boot manager library passes to the
// product's application; the library wipes the buffer with zeros before it
// releases it. Its function takes no interface pointer.
#pragma once

#include "Uefi.h"

#define PRE_BOOT_AUTH_DATA_PROTOCOL_GUID { 0xdc6fb3a7, 0x45c9, 0x6444, { 0xfc, 0xde, 0x37, 0x9c, 0x56, 0xad, 0x38, 0x7b } }
inline EFI_GUID gPreBootAuthDataProtocolGuid = PRE_BOOT_AUTH_DATA_PROTOCOL_GUID;

// On success *Data is a pool buffer of *Size bytes that belongs to the caller.
typedef EFI_STATUS(EFIAPI *PRE_BOOT_AUTH_GET_DATA)(VOID **Data, UINTN *Size);

struct PreBootAuthDataProtocol {
  VOID *Reserved0[6];
  PRE_BOOT_AUTH_GET_DATA GetAuthData;  // slot 6
};
static_assert(offsetof(PreBootAuthDataProtocol, GetAuthData) == 6 * sizeof(VOID *));
