/*
 * Finds the legacy BIOS protocol and asks it for its BBS table, handing callers a view bounded by
 * the entry count.
 */
#include "legacy/BbsTable.h"

#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

EFI_STATUS LocateLegacyBios(EFI_LEGACY_BIOS_PROTOCOL **LegacyBios) {
  return LocateInterfaceWithStatus(&gEfiLegacyBiosProtocolGuid, (VOID **)LegacyBios);
}

EFI_STATUS ReadBbsTable(BbsTableView *Table) {
  *Table = BbsTableView{};
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios;
  EFI_STATUS Status = LocateLegacyBios(&LegacyBios);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT16 HddCount = 0;
  HDD_INFO *HddInfo = NULL;
  UINT16 BbsCount = 0;
  BBS_TABLE *BbsTable = NULL;
  Status = LegacyBios->GetBbsInfo(LegacyBios, &HddCount, &HddInfo, &BbsCount, &BbsTable);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Filled only after both calls succeed, so on an error the caller keeps the empty view set at
  // the start.
  Table->LegacyBios = LegacyBios;
  Table->Entries = BbsTable;
  Table->Count = BbsTable != NULL ? BbsCount : 0;
  return EFI_SUCCESS;
}
