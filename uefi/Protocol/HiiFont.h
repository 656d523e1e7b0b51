// EFI_HII_FONT_PROTOCOL (UEFI 2.10, chapter 34). Only located at start-up;
// no service of it is called, so its table stays opaque.
#pragma once

#include "../Uefi.h"

#define EFI_HII_FONT_PROTOCOL_GUID \
  { 0xe9ca4775, 0x8657, 0x47fc, { 0x97, 0xe7, 0x7e, 0xd6, 0x5a, 0x08, 0x43, 0x24 } }

struct EFI_HII_FONT_PROTOCOL;

inline EFI_GUID gEfiHiiFontProtocolGuid = EFI_HII_FONT_PROTOCOL_GUID;
