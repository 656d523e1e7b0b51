// The library's boot-mode test. The platform keeps a flag in the upper CMOS
// bank (index 0x6B, bit 0) that the recovery boot clears; Tarvik's start-up
// and the boot routine ask whether it holds.
#pragma once

#include "Uefi.h"

// The upper CMOS bank: index port and data port.
inline constexpr UINTN UPPER_CMOS_INDEX_PORT = 0x72;
inline constexpr UINTN UPPER_CMOS_DATA_PORT = 0x73;
// The byte of the upper bank that holds the flag, and its bit.
inline constexpr UINT8 BOOT_MODE_CMOS_INDEX = 0x6B;
inline constexpr UINT8 BOOT_MODE_CMOS_FLAG = 0x01;

// FALSE once BootRefreshMarkerProtocol is installed or while the CMOS flag
// is clear; otherwise the platform's BootModeQueryProtocol decides, and TRUE
// when it is missing or fails.
BOOLEAN BootModeFlagSet();
