// The legacy recovery request: the two F-segment fields through which the
// platform's legacy boot path learns which partition to boot. The region is
// write-protected shadow RAM, so it is unlocked only for one change.
#include "LegacyRecoveryRequest.h"

#include "IoLib.h"
#include "Protocol/LegacyRegion2.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "recovery/Recovery.h"

namespace {

constexpr EFI_PHYSICAL_ADDRESS kArmedAddress =
    LEGACY_RECOVERY_REQUEST_ADDRESS + offsetof(LegacyRecoveryRequest, RecoveryArmed);
constexpr EFI_PHYSICAL_ADDRESS kStartLbaAddress =
    LEGACY_RECOVERY_REQUEST_ADDRESS + offsetof(LegacyRecoveryRequest, RecoveryStartLba);
static_assert(kArmedAddress == 0xF807A && kStartLbaAddress == 0xF807B);

// The change itself, with the region unlocked. FALSE when the memory could
// not be reached.
BOOLEAN ChangeRequest(UINT8 Operation, UINT32 Value) {
  switch (Operation) {
    case LegacyRecoveryClear: {
      LegacyRecoveryRequest Request;
      Request.RecoveryArmed = 0;
      Request.RecoveryStartLba = LEGACY_RECOVERY_NO_LBA;
      return CopyToPhysical(LEGACY_RECOVERY_REQUEST_ADDRESS, &Request, sizeof(Request));
    }
    case LegacyRecoveryStoreLba:
      return CopyToPhysical(kStartLbaAddress, &Value, sizeof(Value));
    case LegacyRecoveryArm: {
      // Armed without a partition the legacy path would boot garbage.
      UINT32 StartLba;
      if (!CopyFromPhysical(kStartLbaAddress, &StartLba, sizeof(StartLba))) {
        return FALSE;
      }
      if (StartLba == LEGACY_RECOVERY_NO_LBA) {
        return TRUE;
      }
      UINT8 Armed = 1;
      return CopyToPhysical(kArmedAddress, &Armed, sizeof(Armed));
    }
    default:
      return FALSE;
  }
}

}  // namespace

EFI_STATUS SetLegacyRecoveryRequest(UINT8 Operation, UINT32 Value) {
  if (Operation > LegacyRecoveryArm) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LEGACY_REGION2_PROTOCOL *Region;
  EFI_STATUS Status = LocateInterfaceWithStatus(&gEfiLegacyRegion2ProtocolGuid, (VOID **)&Region);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 Granularity = 0;
  Status = Region->UnLock(Region, LEGACY_RECOVERY_REGION_START, LEGACY_RECOVERY_REGION_LENGTH, &Granularity);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Changed = ChangeRequest(Operation, Value);
  Status = Region->Lock(Region, LEGACY_RECOVERY_REGION_START, LEGACY_RECOVERY_REGION_LENGTH, &Granularity);
  return Changed ? Status : EFI_DEVICE_ERROR;
}
