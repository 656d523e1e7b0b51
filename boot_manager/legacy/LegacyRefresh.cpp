// The legacy option refresh: one Boot#### for each bootable BBS entry, run at
// the end of every boot-option refresh.
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/PciIo.h"
#include "Protocol/PciRootBridgeIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "legacy/BbsTable.h"
#include "legacy/LegacyOptionMatch.h"
#include "legacy/LegacyOptions.h"
#include "legacy/LegacyRefreshPasses.h"
#include "options/BootVariables.h"

namespace {

VOID ConnectAll(EFI_GUID *Protocol, EFI_LEGACY_BIOS_PROTOCOL *LegacyRomCheck) {
  FindHandle(Protocol, [&](EFI_HANDLE Handle) {
    UINTN Flags = 0;
    if (LegacyRomCheck == NULL || !EFI_ERROR(LegacyRomCheck->CheckPciRom(LegacyRomCheck, Handle, NULL, NULL, &Flags))) {
      gBS->ConnectController(Handle, NULL, NULL, FALSE);
    }
    return FALSE;  // every handle
  });
}

// The BBS table lists what the legacy BIOS found on the connected
// controllers: the root bridges first (which makes the PCI devices), then
// every device whose legacy option ROM the legacy BIOS accepts.
VOID ConnectLegacyDevices(EFI_LEGACY_BIOS_PROTOCOL *LegacyBios) {
  ConnectAll(&gEfiPciRootBridgeIoProtocolGuid, NULL);
  ConnectAll(&gEfiPciIoProtocolGuid, LegacyBios);
}

// The decision is on the whole list, as the option refresh's: an option that
// cannot be read just now (or a BootNext or BootOrder that cannot) may stand
// for a candidate's device, which must not get a second option meanwhile.
VOID AddNewLegacyOptions(BootOptionEntry *Candidates, UINTN Count) {
  UINTN OptionCount = 0;
  BootOptionEntry *Options = NULL;
  if (EFI_ERROR(ListBootOptionEntries(&Options, &OptionCount))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    if (FindLegacyOption(&Candidates[Index], Options, OptionCount) == MAX_UINTN) {
      AddLoadOption(&Candidates[Index]);
    }
  }
  FreeBootOptionEntries(Options, OptionCount);
}

}  // namespace

EFI_STATUS RefreshLegacyBootOptions() {
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios;
  EFI_STATUS Status = LocateLegacyBios(&LegacyBios);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ConnectLegacyDevices(LegacyBios);
  BbsTableView Table;
  Status = ReadBbsTable(&Table);
  if (EFI_ERROR(Status)) {
    return Status;  // without the table every option would look stale
  }

  // At most one candidate per entry.
  PoolPtr<BootOptionEntry> Candidates(
      (BootOptionEntry *)AllocateZeroPool((Table.Count != 0 ? Table.Count : 1) * sizeof(BootOptionEntry)));
  if (!Candidates) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Count = 0;
  for (UINT16 Index = 0; Index < Table.Count; Index++) {
    if (IsBbsPriorityIgnored(Table.Entries[Index].BootPriority)) {
      continue;
    }
    Status = BuildLegacyBootOption(&Candidates[Count], &Table.Entries[Index], Index);
    if (Status == EFI_OUT_OF_RESOURCES) {
      // A missing candidate reads as a device that is gone: the passes would
      // delete its option.
      FreeBootOptionEntries(Candidates.release(), Count);
      return Status;
    }
    if (!EFI_ERROR(Status)) {
      Count++;
    }
  }

  Status = ReconcileLegacyOptions(Candidates.get(), Count);
  if (!EFI_ERROR(Status)) {
    Status = DeleteStaleLegacyOptions(Table, Candidates.get(), Count);
  }
  if (!EFI_ERROR(Status)) {
    AddNewLegacyOptions(Candidates.get(), Count);
    Status = Count != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  FreeBootOptionEntries(Candidates.release(), Count);
  return Status;
}
