/*
 * Saves the platform's boot state in the caller's BootStateSwitch, sets the encrypted-disk state
 * and later writes the saved one back. The same record must reach both calls, since its Switched
 * flag tells the restore whether there is anything to undo. Both work through the protocol pointer
 * cached in mBootState.
 */
#include "boot/EncryptedDiskBootState.h"

#include "PcdLib.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "PoolPtr.h"
#include "Protocol/BootStateProtocol.h"
#include "image/LocatedInterface.h"
#include "options/LoadOptions.h"

namespace {

constinit BootStateProtocol *mBootState = NULL;

BootStateProtocol *BootState() { return LocateOnce(&gBootStateProtocolGuid, &mBootState); }

// A FactoryConfigFlags too short to hold the flag is read as a machine
// without it.
BOOLEAN FactoryFlagSet() {
  UINTN Size = 0;
  PoolPtr<UINT8> Flags(static_cast<UINT8 *>(
      ReadVariableAlloc(FACTORY_CONFIG_FLAGS_VARIABLE_NAME, &gFactoryConfigFlagsVariableGuid, &Size)));
  return Flags && Size > FACTORY_CONFIG_FLAGS_FACTORY_FLAG_OFFSET &&
         Flags[FACTORY_CONFIG_FLAGS_FACTORY_FLAG_OFFSET] != 0;
}

}  // namespace

VOID SwitchBootStateForEncryptedDisk(BootStateSwitch *Switch) {
  // Cleared first, so that each early return below leaves a record that RestoreBootState ignores.
  Switch->Switched = FALSE;
  if (!FactoryFlagSet() || !LibPcdGetBool(PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN)) {
    return;
  }
  BootStateProtocol *State = BootState();
  if (State == NULL || EFI_ERROR(State->GetState(&Switch->Remembered))) {
    return;
  }
  UINT32 EncryptedDiskBoot = BOOT_STATE_ENCRYPTED_DISK_BOOT;
  State->SetState(&EncryptedDiskBoot);
  Switch->Switched = TRUE;
}

VOID RestoreBootState(BootStateSwitch *Switch) {
  // Uses the cached pointer without locating again, so a ForgetBootStateProtocol in between drops
  // the restore.
  if (Switch->Switched && mBootState != NULL) {
    mBootState->SetState(&Switch->Remembered);
  }
  // A second call with the same record then does nothing.
  Switch->Switched = FALSE;
}

VOID ForgetBootStateProtocol() { mBootState = NULL; }
