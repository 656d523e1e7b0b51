// EFI_HII_CONFIG_ROUTING_PROTOCOL (UEFI 2.10, chapter 35). Only located at
// start-up; no service of it is called, so its table stays opaque.
#pragma once

#include "../Uefi.h"

#define EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID \
  { 0x587e72d7, 0xcc50, 0x4f79, { 0x82, 0x09, 0xca, 0x29, 0x1f, 0xc1, 0xa1, 0x0f } }

struct EFI_HII_CONFIG_ROUTING_PROTOCOL;

inline EFI_GUID gEfiHiiConfigRoutingProtocolGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;
