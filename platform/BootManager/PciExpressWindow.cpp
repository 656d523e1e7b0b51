// The management engine's PCI function where Tarvik reads it: in the PCI
// Express configuration window of the board it was written for, at
// 0xF8000000 (bus 0, device 22, function 0 at 0xF80B0000). QEMU's q35
// machine has nothing there (OVMF puts its own window elsewhere, and the
// reads give 0), so for a scenario that scripts the function the platform
// maps a page of its own memory at that address through the page tables:
// the device ID at offset 2 (0xFFFF for a hidden function) and the firmware
// status register at 0x40, all other bytes 0xFF as on an absent function.
//
// OVMF maps the address space one to one with large pages; the large page
// holding the address is split into 4 KiB pages that map what it mapped,
// but for the one page that takes the platform's. The entry it replaced goes
// back (and the new tables are freed) before the platform returns.
#include "BaseMemoryLib.h"
#include "BootManager.h"
#include "IoLib.h"
#include "MemoryAllocationLib.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINTN kWindow = 0xF8000000;
constexpr UINTN kLpcBridgeAddress = kWindow + (31 << 15);
constexpr UINTN kMeFunctionAddress = kWindow + (22 << 15);
constexpr UINTN kDeviceIdOffset = 0x02;
constexpr UINTN kVendorIdOffset = 0x00;
constexpr UINT16 kIntelVendorId = 0x8086;
constexpr UINTN kFirmwareStatusOffset = 0x40;

constexpr UINT64 kPresent = 1ull << 0;
constexpr UINT64 kWritable = 1ull << 1;
constexpr UINT64 kLargePage = 1ull << 7;
constexpr UINT64 kLargePagePat = 1ull << 12;  // PAT in a 2 MiB or 1 GiB entry
constexpr UINT64 kSmallPagePat = 1ull << 7;   // PAT in a 4 KiB entry
constexpr UINT64 kAddressMask = 0x000FFFFFFFFFF000ull;
constexpr UINT64 kFlagMask = ~kAddressMask;
constexpr UINTN kCr0WriteProtect = 1u << 16;
constexpr UINTN kCr4FiveLevelPaging = 1u << 12;
constexpr UINTN kEntries = 512;
constexpr UINT64 kPageSize = 0x1000;

UINTN IndexAt(UINTN Address, UINTN Shift) { return (Address >> Shift) & (kEntries - 1); }

// The address of entry Index of the table an entry (or CR3) points to. The
// firmware's tables are read and written through lib's memory functions,
// each entry in one 8-byte access.
UINTN EntryAddress(UINT64 Pointer, UINTN Index) { return (UINTN)(Pointer & kAddressMask) + Index * sizeof(UINT64); }

UINT64 *NewTable() {
  EFI_PHYSICAL_ADDRESS Page = 0;
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &Page))) {
    return NULL;
  }
  return reinterpret_cast<UINT64 *>((UINTN)Page);
}

VOID FreeTable(UINT64 *Table) {
  if (Table != NULL) {
    gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Table, 1);
  }
}

// A table of 512 entries that maps what the large-page entry Large mapped,
// each covering Size bytes (a 2 MiB page as 4 KiB pages, a 1 GiB page as
// 2 MiB pages).
UINT64 *Split(UINT64 Large, UINT64 Size) {
  UINT64 *Split = NewTable();
  if (Split == NULL) {
    return NULL;
  }
  UINT64 Flags = Large & kFlagMask & ~kLargePage & ~kLargePagePat;
  if (Size == kPageSize) {
    Flags |= (Large & kLargePagePat) != 0 ? kSmallPagePat : 0;
  } else {
    Flags |= kLargePage | (Large & kLargePagePat);
  }
  UINT64 Base = Large & kAddressMask & ~(Size * kEntries - 1);
  for (UINTN Index = 0; Index < kEntries; Index++) {
    Split[Index] = (Base + Index * Size) | Flags;
  }
  return Split;
}

// An entry that points to Table with the access rights of Large, the
// large-page entry it replaces.
UINT64 TableEntry(const UINT64 *Table, UINT64 Large) {
  return (UINT64)(UINTN)Table | (Large & kFlagMask & ~kLargePage & ~kLargePagePat) | kPresent | kWritable;
}

struct Mapping {
  UINTN Entry = 0;         // the address of the entry the mapping replaced
  UINT64 Original = 0;     // and what it held
  UINT64 *Tables[2] = {};  // the tables made for the mapping
  EFI_PHYSICAL_ADDRESS Page = 0;
};

constinit Mapping mMapping = {};

// Page-table pages may be mapped read-only; the processor honours that for
// the firmware's own code only while CR0.WP is set.
VOID WriteEntry(UINTN Entry, UINT64 Value) {
  EFI_TPL Old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  UINTN Cr0 = AsmReadCr0();
  AsmWriteCr0(Cr0 & ~kCr0WriteProtect);
  MmioWrite64(Entry, Value);
  AsmWriteCr0(Cr0);
  CpuFlushTlb();
  gBS->RestoreTPL(Old);
}

// Maps the 4 KiB page Page at Address. FALSE (and nothing changed) when the
// paging is not the 4-level kind, the address is not in a large page, or
// memory runs out.
BOOLEAN MapPage(UINTN Address, EFI_PHYSICAL_ADDRESS Page) {
  UINTN Cr3 = AsmReadCr3();
  if (Cr3 == 0 || (AsmReadCr4() & kCr4FiveLevelPaging) != 0) {
    return FALSE;
  }
  UINT64 Pml4e = MmioRead64(EntryAddress(Cr3, IndexAt(Address, 39)));
  if ((Pml4e & kPresent) == 0) {
    return FALSE;
  }
  UINTN PdpteAddress = EntryAddress(Pml4e, IndexAt(Address, 30));
  UINT64 Pdpte = MmioRead64(PdpteAddress);
  if ((Pdpte & kPresent) == 0) {
    return FALSE;
  }
  // A 1 GiB page becomes a directory of 2 MiB pages, one of which is split
  // again; the entry replaced is then the directory pointer's.
  UINT64 *Directory = NULL;
  UINT64 Pde;
  UINTN Replaced;
  if ((Pdpte & kLargePage) != 0) {
    Directory = Split(Pdpte, 0x200000);
    if (Directory == NULL) {
      return FALSE;
    }
    Pde = Directory[IndexAt(Address, 21)];
    Replaced = PdpteAddress;
  } else {
    Replaced = EntryAddress(Pdpte, IndexAt(Address, 21));
    Pde = MmioRead64(Replaced);
  }
  UINT64 *PageTable = (Pde & kPresent) != 0 && (Pde & kLargePage) != 0 ? Split(Pde, kPageSize) : NULL;
  if (PageTable == NULL) {
    FreeTable(Directory);
    return FALSE;
  }
  UINT64 &Small = PageTable[IndexAt(Address, 12)];
  Small = Page | (Small & kFlagMask) | kPresent | kWritable;
  UINT64 New = TableEntry(PageTable, Pde);
  if (Directory != NULL) {
    Directory[IndexAt(Address, 21)] = New;
    New = TableEntry(Directory, Pdpte);
  }
  mMapping.Entry = Replaced;
  mMapping.Original = MmioRead64(Replaced);
  mMapping.Tables[0] = PageTable;
  mMapping.Tables[1] = Directory;
  WriteEntry(Replaced, New);
  return TRUE;
}

}  // namespace

// What Tarvik finds in the window: the LPC bridge's device ID (device 31,
// function 0), which names the PCH, and the ME function's device ID and
// firmware status register. What the reads give decides Tarvik's branches.
VOID TracePciExpressWindow() {
  TraceLine Line("pci-express-window");
  Line.Hex("lpc-device-id", MmioRead16(kLpcBridgeAddress + kDeviceIdOffset));
  Line.Hex("me-device-id", MmioRead16(kMeFunctionAddress + kDeviceIdOffset));
  Line.Hex("me-firmware-status", MmioRead32(kMeFunctionAddress + kFirmwareStatusOffset));
  Line.Emit();
}

VOID MapMePciFunction(const ScenarioMe *Me) {
  if (!Me->PciFunction || mMapping.Entry != 0) {
    return;
  }
  TraceLine Line("me-pci-function");
  EFI_PHYSICAL_ADDRESS Page = 0;
  EFI_STATUS Status = gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &Page);
  if (!EFI_ERROR(Status)) {
    auto *Config = reinterpret_cast<UINT8 *>((UINTN)Page);
    SetMem(Config, kPageSize, 0xFF);
    UINT16 Vendor = Me->PciDeviceId == 0xFFFF ? 0xFFFF : kIntelVendorId;
    CopyMem(Config + kVendorIdOffset, &Vendor, sizeof(Vendor));
    CopyMem(Config + kDeviceIdOffset, &Me->PciDeviceId, sizeof(Me->PciDeviceId));
    CopyMem(Config + kFirmwareStatusOffset, &Me->PciFirmwareStatus, sizeof(Me->PciFirmwareStatus));
    if (MapPage(kMeFunctionAddress, Page)) {
      mMapping.Page = Page;
    } else {
      gBS->FreePages(Page, 1);
      Status = EFI_UNSUPPORTED;
    }
  }
  Line.Hex("address", kMeFunctionAddress);
  Line.Status("status", Status);
  Line.Hex("device-id", MmioRead16(kMeFunctionAddress + kDeviceIdOffset));
  Line.Hex("firmware-status", MmioRead32(kMeFunctionAddress + kFirmwareStatusOffset));
  Line.Emit();
}

VOID UnmapMePciFunction() {
  if (mMapping.Entry == 0) {
    return;
  }
  WriteEntry(mMapping.Entry, mMapping.Original);
  for (UINT64 *Made : mMapping.Tables) {
    FreeTable(Made);
  }
  gBS->FreePages(mMapping.Page, 1);
  mMapping = Mapping{};
}
