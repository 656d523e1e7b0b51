// EFI_SMBIOS_PROTOCOL (PI 1.8, volume 5). Only located at
// start-up; no service of it is called, so its table stays opaque.
#pragma once

#include "../Uefi.h"

#define EFI_SMBIOS_PROTOCOL_GUID \
  { 0x03583ff6, 0xcb36, 0x4940, { 0x94, 0x7e, 0xb9, 0xb3, 0x9f, 0x4a, 0xfa, 0xf7 } }

struct EFI_SMBIOS_PROTOCOL;

inline EFI_GUID gEfiSmbiosProtocolGuid = EFI_SMBIOS_PROTOCOL_GUID;
