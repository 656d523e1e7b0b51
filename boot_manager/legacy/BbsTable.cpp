#include "legacy/BbsTable.h"

#include "UefiBootServicesTableLib.h"

EFI_STATUS LocateLegacyBios(EFI_LEGACY_BIOS_PROTOCOL **LegacyBios) {
  *LegacyBios = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiLegacyBiosProtocolGuid, NULL, (VOID **)LegacyBios);
  if (!EFI_ERROR(Status) && *LegacyBios == NULL) {
    return EFI_NOT_FOUND;
  }
  return Status;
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
  Table->LegacyBios = LegacyBios;
  Table->Entries = BbsTable;
  Table->Count = BbsTable != NULL ? BbsCount : 0;
  return EFI_SUCCESS;
}
