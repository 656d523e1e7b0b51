// GUID HOBs through which the platform's earlier phases tell Tarvik about the
// management engine. The layouts describe the HOB data, which starts right
// behind the 24-byte GUID-extension HOB header (generic header and GUID).
// HOB data comes from another component: check the HOB's data length against
// the size of the record before reading a field.
#pragma once

#include "Uefi.h"

inline constexpr UINTN GUID_HOB_HEADER_SIZE = 24;

// ---- Platform HOB ------------------------------------------------------------

#define ME_PLATFORM_HOB_GUID { 0x703eb2cd, 0x5ca8, 0x4233, { 0x9d, 0xa3, 0x0d, 0x2d, 0x57, 0xe6, 0x73, 0x34 } }
inline EFI_GUID gMePlatformHobGuid = ME_PLATFORM_HOB_GUID;

struct MePlatformHobData {
  UINT8 Reserved0[28];
  UINT8 Flags;  // ME_PLATFORM_FLAG_*
  UINT8 Reserved29[3];
  UINT16 OsWatchdogTimeout;    // passed unchanged into the OS watchdog start message
  UINT16 BiosWatchdogTimeout;  // passed unchanged into the BIOS watchdog start message
};
static_assert(sizeof(MePlatformHobData) == 36);
static_assert(offsetof(MePlatformHobData, Flags) == 28);
static_assert(offsetof(MePlatformHobData, OsWatchdogTimeout) == 32);
static_assert(offsetof(MePlatformHobData, BiosWatchdogTimeout) == 34);

// The CIRA/MEBx prompts and hotkeys may be offered.
inline constexpr UINT8 ME_PLATFORM_FLAG_HOTKEYS_ALLOWED = 0x01;
// The ASF watchdog is used only when both bits are set.
inline constexpr UINT8 ME_PLATFORM_FLAG_WATCHDOG_ENABLED = 0x02;
inline constexpr UINT8 ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED = 0x04;

// ---- Information HOB ---------------------------------------------------------

#define ME_INFO_HOB_GUID { 0x992c52c8, 0xbc01, 0x4ecd, { 0x20, 0xbf, 0xf9, 0x57, 0x16, 0x0e, 0x9e, 0xf7 } }
inline EFI_GUID gMeInfoHobGuid = ME_INFO_HOB_GUID;

struct MeInfoHobData {
  UINT8 Reserved0[28];
  UINT32 Info;  // bits 8-11: the engine's availability
};
static_assert(sizeof(MeInfoHobData) == 32);
static_assert(offsetof(MeInfoHobData, Info) == 28);

inline constexpr UINT32 ME_INFO_AVAILABILITY_SHIFT = 8;
inline constexpr UINT32 ME_INFO_AVAILABILITY_MASK = 0xF;
// Availability value that means "not available"; also Tarvik's value when the
// HOB is missing.
inline constexpr UINT8 ME_AVAILABILITY_NONE = 3;

// ---- Firmware status HOB -----------------------------------------------------

// Carries the engine's firmware status register (offset 0x40 of its PCI
// function) for boots on which that function is hidden.
#define ME_STATUS_HOB_GUID { 0xe212d565, 0x7daa, 0x4557, { 0x96, 0x72, 0x0d, 0x48, 0x5b, 0x41, 0x04, 0x6b } }
inline EFI_GUID gMeStatusHobGuid = ME_STATUS_HOB_GUID;

struct MeStatusHobData {
  UINT32 FirmwareStatus;
};
static_assert(sizeof(MeStatusHobData) == 4);
