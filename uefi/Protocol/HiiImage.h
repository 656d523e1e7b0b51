// EFI_HII_IMAGE_PROTOCOL (UEFI 2.10, chapter 34). Only located at start-up;
// no service of it is called, so its table stays opaque.
#pragma once

#include "../Uefi.h"

#define EFI_HII_IMAGE_PROTOCOL_GUID \
  { 0x31a6406a, 0x6bdf, 0x4e46, { 0xb2, 0xa2, 0xeb, 0xaa, 0x89, 0xc4, 0x09, 0x20 } }

struct EFI_HII_IMAGE_PROTOCOL;

inline EFI_GUID gEfiHiiImageProtocolGuid = EFI_HII_IMAGE_PROTOCOL_GUID;
