// The legacy BIOS and its BBS table, as the legacy option code reads them.
// Internal to the boot manager library.
//
// The table belongs to the legacy BIOS driver and is located afresh by every
// operation (it is not cached): its entry count bounds every index the
// options carry, so an option whose BbsIndex lies beyond the table never
// reaches an entry.
#pragma once

#include "Protocol/LegacyBios.h"

struct BbsTableView {
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = NULL;
  BBS_TABLE *Entries = NULL;  // written in place before a legacy boot
  UINT16 Count = 0;

  // The entry at Index, or NULL when Index lies beyond the table.
  BBS_TABLE *At(UINTN Index) const { return Index < Count ? &Entries[Index] : NULL; }
};

// Locates the legacy BIOS; its status is the LocateProtocol status.
EFI_STATUS LocateLegacyBios(EFI_LEGACY_BIOS_PROTOCOL **LegacyBios);

// Locates the legacy BIOS and reads its BBS table. A table the driver reports
// without entries (NULL) is read as empty.
EFI_STATUS ReadBbsTable(BbsTableView *Table);

// BootPriority values of the table.
inline BOOLEAN IsBbsPriorityIgnored(UINT16 Priority) {
  return Priority == BBS_DO_NOT_BOOT_FROM || Priority == BBS_LOWEST_PRIORITY || Priority == BBS_IGNORE_ENTRY;
}

// IBV1 bit 4: the entry is a SATA port; the other bits are its HBA port.
inline constexpr UINT32 BBS_IBV1_SATA_PORT = 0x10;
