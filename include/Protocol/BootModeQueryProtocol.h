// BootModeQueryProtocol: the platform's answer to the boot-mode question of
// the boot manager library (BootModeFlagSet). Tarvik's start-up and the boot
// routine use that test; without the protocol the CMOS flag alone decides.
#pragma once

#include "Uefi.h"

#define BOOT_MODE_QUERY_PROTOCOL_GUID { 0xeaf1359e, 0x6c1e, 0x4d1d, { 0xaa, 0x77, 0x79, 0x6d, 0xdc, 0x88, 0x27, 0xd9 } }
inline EFI_GUID gBootModeQueryProtocolGuid = BOOT_MODE_QUERY_PROTOCOL_GUID;

// Writes the platform's value to *Value; BOOT_MODE_QUERY_FLAG_SET means the
// flag holds. Callers preset *Value to BOOT_MODE_QUERY_PRESET.
typedef EFI_STATUS(EFIAPI *BOOT_MODE_QUERY)(UINT32 *Value);

struct BootModeQueryProtocol {
  BOOT_MODE_QUERY QueryBootMode;  // slot 0
};
static_assert(offsetof(BootModeQueryProtocol, QueryBootMode) == 0);

inline constexpr UINT32 BOOT_MODE_QUERY_FLAG_SET = 1;
inline constexpr UINT32 BOOT_MODE_QUERY_PRESET = 5;
