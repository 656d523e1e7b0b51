// The cold reset before a recovery boot: on a machine with a self-encrypting
// drive whose locking is enabled, the recovery image starts only after one
// cold reset, so that the drives come up from their power-on state.
// "F11ColdReset" (non-volatile) carries the fact that the reset was done into
// the next boot.
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "PoolPtr.h"
#include "Protocol/StorageSecurityCommand.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "recovery/Recovery.h"
#include "recovery/RecoveryColdReset.h"
#include "recovery/TcgDiscovery.h"

namespace {

// Set when UseUpColdResetRecord took the record away for the recovery boot
// that follows at once; that boot's check goes on without another reset.
BOOLEAN RecordUsedUp = FALSE;

// Attributes 0 delete the record whatever attributes it was stored with (any
// program with runtime access can store it with others, and firmware
// refuses a deletion whose attributes differ from the stored ones).
EFI_STATUS DeleteColdResetRecord() {
  return gRT->SetVariable(const_cast<CHAR16 *>(F11_COLD_RESET_VARIABLE_NAME), &gOqVariableGuid, 0, 0, NULL);
}

enum class ColdResetRecord { Stored, Absent, Unknown };

// Whether "F11ColdReset" is stored, whatever its size. One of another size
// than the one written here counts as the record as well: the search never
// reads it (ColdResetRecorded), so nothing else would ever delete it. A read
// that fails otherwise than with EFI_NOT_FOUND tells neither.
ColdResetRecord FindColdResetRecord() {
  UINT8 Value = 0;
  UINTN Size = sizeof(Value);
  EFI_STATUS Status =
      gRT->GetVariable(const_cast<CHAR16 *>(F11_COLD_RESET_VARIABLE_NAME), &gOqVariableGuid, NULL, &Size, &Value);
  if (!EFI_ERROR(Status) || Status == EFI_BUFFER_TOO_SMALL) {
    return ColdResetRecord::Stored;
  }
  return Status == EFI_NOT_FOUND ? ColdResetRecord::Absent : ColdResetRecord::Unknown;
}

// TRUE when any drive answers the Level 0 Discovery with locking enabled.
// Drives that do not answer change nothing.
BOOLEAN AnyDriveLocked() {
  return FindHandle(&gEfiStorageSecurityCommandProtocolGuid, [](EFI_HANDLE Handle) {
           auto *Security =
               HandleInterface<EFI_STORAGE_SECURITY_COMMAND_PROTOCOL>(Handle, &gEfiStorageSecurityCommandProtocolGuid);
           UINT8 Response[TCG_DISCOVERY_RESPONSE_SIZE] = {};
           UINTN Transferred = 0;
           return Security != NULL &&
                  !EFI_ERROR(Security->ReceiveData(Security, 0, TCG_DISCOVERY_TIMEOUT, TCG_SECURITY_PROTOCOL_DISCOVERY,
                                                   TCG_LEVEL0_DISCOVERY_COMID, sizeof(Response), Response,
                                                   &Transferred)) &&
                  DiscoveryReportsLockingEnabled(Response, sizeof(Response));
         }) != NULL;
}

}  // namespace

BOOLEAN ColdResetRecorded() {
  UINT8 Value = 0;
  UINTN Size = sizeof(Value);
  return !EFI_ERROR(
      gRT->GetVariable(const_cast<CHAR16 *>(F11_COLD_RESET_VARIABLE_NAME), &gOqVariableGuid, NULL, &Size, &Value));
}

BOOLEAN UseUpColdResetRecord() {
  if (EFI_ERROR(DeleteColdResetRecord())) {
    return FALSE;
  }
  RecordUsedUp = TRUE;
  return TRUE;
}

VOID ColdResetForLockedDrives() {
  BOOLEAN Locked = AnyDriveLocked();
  if (RecordUsedUp) {
    RecordUsedUp = FALSE;
    return;
  }
  ColdResetRecord Record = FindColdResetRecord();
  if (Record == ColdResetRecord::Stored) {
    // This boot follows the reset: the recovery boot goes on. The record is
    // used up even when no drive reports locking now (one that did not
    // answer after the reset, or was removed). Should it stay all the same,
    // the search boots nothing at once because of it (UseUpColdResetRecord),
    // and this recovery boot is the one that was asked for.
    DeleteColdResetRecord();
    return;
  }
  if (Record == ColdResetRecord::Unknown) {
    // This boot may follow the reset. Writing the record again and
    // resetting would reset at every request for as long as it does not
    // read: the recovery boot goes on without the reset instead.
    return;
  }
  if (!Locked) {
    return;
  }
  if (LibPcdGetBool(PCD_SETTING_320_TOKEN)) {
    return;
  }
  // Without the record the next boot would reset again, and so on for
  // ever: the recovery boot goes on without the reset instead.
  UINT8 Value = 0;
  if (EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(F11_COLD_RESET_VARIABLE_NAME), &gOqVariableGuid,
                                 F11_COLD_RESET_ATTRIBUTES, sizeof(Value), &Value))) {
    return;
  }
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
}
