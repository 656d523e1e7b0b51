// The legacy recovery request: two fields in the legacy BIOS F-segment
// through which the OS recovery boot tells the platform's legacy boot path
// which partition to boot. The region is reached through
// EFI_LEGACY_REGION2_PROTOCOL and is unlocked only around one field update.
#pragma once

#include "Uefi.h"

// The range unlocked and locked again around each change.
inline constexpr UINT32 LEGACY_RECOVERY_REGION_START = 0xF8000;
inline constexpr UINT32 LEGACY_RECOVERY_REGION_LENGTH = 0x85;

inline constexpr UINT32 LEGACY_RECOVERY_REQUEST_ADDRESS = 0xF807A;

#pragma pack(push, 1)

struct LegacyRecoveryRequest {
  UINT8 RecoveryArmed;      // 1: boot the recovery partition, 0: no request
  UINT32 RecoveryStartLba;  // starting LBA of the recovery partition, LEGACY_RECOVERY_NO_LBA for none
};
static_assert(sizeof(LegacyRecoveryRequest) == 5);
static_assert(offsetof(LegacyRecoveryRequest, RecoveryStartLba) == 1);

#pragma pack(pop)

static_assert(LEGACY_RECOVERY_REQUEST_ADDRESS + sizeof(LegacyRecoveryRequest) <=
              LEGACY_RECOVERY_REGION_START + LEGACY_RECOVERY_REGION_LENGTH);

inline constexpr UINT32 LEGACY_RECOVERY_NO_LBA = 0xFFFFFFFF;
