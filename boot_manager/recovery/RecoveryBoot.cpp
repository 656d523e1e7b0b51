// Booting the recorded recovery target. Kept alone in its file: test
// programs that follow the Startup Menu up to this call link their own
// definition in its place.
#include "DevicePathLib.h"
#include "IoLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "boot/BootExecution.h"
#include "boot/BootMode.h"
#include "options/LoadOptions.h"
#include "recovery/Recovery.h"

namespace {

BOOLEAN RecoveryBootRunning = FALSE;

// Marks the boots of the recovery target while it lives. Made only after the
// cold reset check, so that no reset is ever made while the mark is set.
class RecoveryBootMark {
 public:
  RecoveryBootMark() : Outer_(RecoveryBootRunning) { RecoveryBootRunning = TRUE; }
  RecoveryBootMark(const RecoveryBootMark &) = delete;
  RecoveryBootMark &operator=(const RecoveryBootMark &) = delete;
  ~RecoveryBootMark() { RecoveryBootRunning = Outer_; }

 private:
  BOOLEAN Outer_;
};

// Clears the platform's boot-mode flag in the upper CMOS bank (the bit that
// BootModeFlagSet tests) before the recovery target boots.
VOID ClearBootModeFlag() {
  IoWrite8(UPPER_CMOS_INDEX_PORT, BOOT_MODE_CMOS_INDEX);
  UINT8 Value = IoRead8(UPPER_CMOS_DATA_PORT);
  IoWrite8(UPPER_CMOS_INDEX_PORT, BOOT_MODE_CMOS_INDEX);
  IoWrite8(UPPER_CMOS_DATA_PORT, (UINT8)(Value & ~BOOT_MODE_CMOS_FLAG));
}

// Boots the loader at LoaderPath on the volume as an unnumbered, active boot
// option described by its path. EFI_SUCCESS when the boot was attempted (and
// came back); an error when the option could not be built.
EFI_STATUS BootRecoveryLoader(EFI_HANDLE Volume, const CHAR16 *LoaderPath, const UINT8 *OptionalData,
                              UINT32 OptionalDataSize) {
  if (DevicePathFromHandle(Volume) == NULL) {
    return EFI_NOT_FOUND;  // the recorded handle is gone
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FilePath(FileDevicePath(Volume, LoaderPath));
  if (!FilePath) {
    return EFI_OUT_OF_RESOURCES;
  }
  BootOptionEntry Entry;
  EFI_STATUS Status = InitializeBootOptionEntry(&Entry, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot, LOAD_OPTION_ACTIVE,
                                                LoaderPath, FilePath.get(), OptionalData, OptionalDataSize, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BootLoadOptionClearingScreen(&Entry);
  FreePoolAndClear(&Entry.ExitData);
  FreeBootOptionEntry(&Entry);
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN InRecoveryBoot() { return RecoveryBootRunning; }

EFI_STATUS BootSystemRecovery() {
  ClearBootModeFlag();
  ColdResetForLockedDrives();

  EFI_HANDLE Volume = ReadRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME);
  if (Volume != NULL) {
    RecoveryBootMark Mark;
    // The vendor's loader first; the Windows boot manager with the recovery
    // BCD when it is missing or comes back.
    BootRecoveryLoader(Volume, VENDOR_RECOVERY_LOADER_PATH, NULL, 0);
    EFI_STATUS Status = BootRecoveryLoader(Volume, WINDOWS_BOOT_MANAGER_PATH, (const UINT8 *)RECOVERY_BCD_OPTIONS,
                                           sizeof(RECOVERY_BCD_OPTIONS));
    return EFI_ERROR(Status) ? Status : EFI_LOAD_ERROR;
  }

  EFI_HANDLE Disk = ReadRecoveryHandle(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME);
  if (Disk == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = SetLegacyRecoveryRequest(LegacyRecoveryArm, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 Request = 0;
  gRT->SetVariable(const_cast<CHAR16 *>(F11_REQUEST_VARIABLE_NAME), &gOqVariableGuid, F11_REQUEST_ATTRIBUTES,
                   sizeof(Request), &Request);
  RecoveryBootMark Mark;
  BootLegacyRecoveryDisk(Disk);
  return EFI_LOAD_ERROR;
}
