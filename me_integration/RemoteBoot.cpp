// MeBootProtocol's RemoteBoot: the boot request the management engine holds
// for this boot, carried out through the boot manager library. A request to
// boot the USB-redirection device boots its UEFI option, then its legacy
// one; otherwise the ASF special command picks a network, hard-drive or
// CD/DVD boot. Returns only when nothing booted.
#include "RemoteBoot.h"

#include "MeState.h"
#include "MemoryAllocationLib.h"
#include "Protocol/LegacyBios.h"
#include "RemovableMediaBoot.h"
#include "SpaceKeyInjection.h"
#include "UefiBootServicesTableLib.h"
#include "UsbrBootOption.h"
#include "boot/BootExecution.h"
#include "boot/ConsoleClear.h"
#include "options/LoadOptions.h"
#include "remote_boot/RemoteBoot.h"

namespace {

VOID BootEntry(BootOptionEntry *Entry) {
  BootLoadOptionClearingScreen(Entry);
  // The exit data of a boot that came back is ours to release.
  FreePoolAndClear(&Entry->ExitData);
}

// The options are read before the screen is touched: without an option of
// the redirection device in either pass nothing is cleared.
EFI_STATUS BootUsbrDevice(BOOLEAN LegacyPresent) {
  UINTN Count = 0;
  BootOptionEntry *Entries = GetBootOptionEntries(&Count);
  if (Entries == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINTN Uefi = FindUsbrBootOption(Entries, Count, TRUE);
  UINTN Legacy = LegacyPresent ? FindUsbrBootOption(Entries, Count, FALSE) : MAX_UINTN;
  if (Uefi == MAX_UINTN && Legacy == MAX_UINTN) {
    FreeBootOptionEntries(Entries, Count);
    return EFI_UNSUPPORTED;
  }
  ClearConsole();
  // One key for the device's loader, whichever of its options boots.
  InjectSpaceKey();
  if (Uefi != MAX_UINTN) {
    BootEntry(&Entries[Uefi]);
  }
  if (Legacy != MAX_UINTN) {
    BootEntry(&Entries[Legacy]);
  }
  FreeBootOptionEntries(Entries, Count);
  return EFI_SUCCESS;
}

EFI_STATUS BootBySpecialCommand(UINT8 SpecialCommand) {
  ClearConsole();
  switch (SpecialCommand) {
    case ASF_SPECIAL_COMMAND_FORCE_PXE:
      BootFirstNetworkOption();
      return EFI_SUCCESS;
    case ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE:
    case ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE_SAFE_MODE:
      BootFirstFixedDiskOption();
      return EFI_SUCCESS;
    case ASF_SPECIAL_COMMAND_FORCE_CD_DVD:
      BootFirstRemovableOption();
      return EFI_SUCCESS;
    default:
      return EFI_UNSUPPORTED;  // the screen is cleared all the same
  }
}

}  // namespace

EFI_STATUS EFIAPI RemoteBoot() {
  EnsureMeState();
  // Without the state protocol a record is never fetched, and no record is
  // no request.
  if (gMe.AmtState == NULL || gMe.BootOptions == NULL) {
    return EFI_NOT_FOUND;
  }
  VOID *LegacyBios = NULL;
  EFI_STATUS LegacyStatus = gBS->LocateProtocol(&gEfiLegacyBiosProtocolGuid, NULL, &LegacyBios);
  BOOLEAN LegacyPresent = !EFI_ERROR(LegacyStatus) && LegacyBios != NULL;
  if (gMe.BootOptions->SubCommand != ASF_RETURN_BOOT_OPTIONS) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = AmtStateQuery(&AmtStateProtocol::UsbrBootRequested)
                          ? BootUsbrDevice(LegacyPresent)
                          : BootBySpecialCommand(gMe.BootOptions->SpecialCommand);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Everything tried has come back. The caller learns whether a legacy BIOS
  // was there to try legacy options with.
  return LegacyStatus;
}
