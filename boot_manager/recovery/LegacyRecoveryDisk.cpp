// The legacy boot of the MBR recovery disk: the disk's BBS entry is found
// from the kind of its device path (SATA port, NVMe controller, or an add-in
// device), and the BBS options for that entry are booted. The platform's
// legacy boot path reads the armed recovery request and boots the recovery
// partition instead of the disk's active one.
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootExecution.h"
#include "boot_file/DevicePathMatch.h"
#include "legacy/BbsTable.h"
#include "options/BbsOption.h"
#include "options/LoadOptions.h"
#include "recovery/Recovery.h"

namespace {

constexpr UINT8 kPciClassMassStorage = 0x01;
constexpr UINT8 kPciSubClassNvm = 0x08;
constexpr UINTN kNoBbsIndex = MAX_UINTN;

struct PciLocation {
  BOOLEAN Known;
  UINTN Bus;
  UINTN Device;
  UINTN Function;
};

// The bus, device and function of the PCI controller that the disk's path
// leads to.
PciLocation PciLocationOf(const EFI_DEVICE_PATH_PROTOCOL *DiskPath) {
  PciLocation L = {};
  EFI_DEVICE_PATH_PROTOCOL *Remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DiskPath);
  auto *PciIo = LocateInterfaceOnPath<EFI_PCI_IO_PROTOCOL>(&gEfiPciIoProtocolGuid, &Remaining);
  UINTN Segment;
  if (PciIo == NULL || EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &L.Bus, &L.Device, &L.Function))) {
    return L;
  }
  L.Known = TRUE;
  return L;
}

BOOLEAN AtLocation(const BBS_TABLE &Entry, const PciLocation &L) {
  return L.Known && Entry.Bus == L.Bus && Entry.Device == L.Device && Entry.Function == L.Function;
}

// The first node of this kind in Path, when it is long enough to hold the
// node's fields.
template <class Node>
const Node *FindNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType) {
  const EFI_DEVICE_PATH_PROTOCOL *Found = FindDevicePathNode(Path, Type, SubType);
  if (Found == NULL || DevicePathNodeLength(Found) < sizeof(Node)) {
    return NULL;
  }
  return (const Node *)Found;
}

// The BBS index of the disk, or kNoBbsIndex.
UINTN BbsIndexOf(const EFI_DEVICE_PATH_PROTOCOL *DiskPath, const BBS_TABLE *Table, UINT16 Count) {
  if (const SATA_DEVICE_PATH *Sata = FindNode<SATA_DEVICE_PATH>(DiskPath, MESSAGING_DEVICE_PATH, MSG_SATA_DP)) {
    PciLocation L = PciLocationOf(DiskPath);
    for (UINT16 Index = 0; Index < Count; Index++) {
      const BBS_TABLE &E = Table[Index];
      if ((E.IBV1 & BBS_IBV1_SATA_PORT) != 0 && AtLocation(E, L) && (E.IBV1 & ~BBS_IBV1_SATA_PORT) == Sata->HBAPortNumber &&
          E.IBV2 == Sata->PortMultiplierPortNumber) {
        return Index;
      }
    }
    return kNoBbsIndex;
  }
  if (FindNode<NVME_NAMESPACE_DEVICE_PATH>(DiskPath, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP) != NULL) {
    PciLocation L = PciLocationOf(DiskPath);
    for (UINT16 Index = 0; Index < Count; Index++) {
      const BBS_TABLE &E = Table[Index];
      if (E.Class == kPciClassMassStorage && E.SubClass == kPciSubClassNvm && AtLocation(E, L)) {
        return Index;
      }
    }
    return kNoBbsIndex;
  }
  if (FindDevicePathNode(DiskPath, HARDWARE_DEVICE_PATH, HW_VENDOR_DP) != NULL) {
    return Count > BBS_INDEX_FIRST_ADD_IN ? BBS_INDEX_FIRST_ADD_IN : kNoBbsIndex;
  }
  return kNoBbsIndex;
}

}  // namespace

VOID BootLegacyRecoveryDisk(EFI_HANDLE Disk) {
  auto *LegacyBios = LocateInterface<EFI_LEGACY_BIOS_PROTOCOL>(&gEfiLegacyBiosProtocolGuid);
  if (LegacyBios == NULL) {
    return;
  }
  UINT16 HddCount = 0;
  HDD_INFO *HddInfo = NULL;
  UINT16 BbsCount = 0;
  BBS_TABLE *BbsTable = NULL;
  if (EFI_ERROR(LegacyBios->GetBbsInfo(LegacyBios, &HddCount, &HddInfo, &BbsCount, &BbsTable)) || HddCount == 0 ||
      HddInfo == NULL || BbsTable == NULL) {
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL *DiskPath = DevicePathFromHandle(Disk);
  if (DiskPath == NULL) {
    return;
  }
  UINTN BbsIndex = BbsIndexOf(DiskPath, BbsTable, BbsCount);
  if (BbsIndex == kNoBbsIndex) {
    return;
  }

  UINTN Count = 0;
  BootOptionEntry *Options = GetBootOptionEntries(&Count);
  for (UINTN Index = 0; Index < Count; Index++) {
    UINT16 OptionIndex;
    if (GetBbsIndex(&Options[Index], &OptionIndex) && OptionIndex == BbsIndex) {
      BootLoadOptionClearingScreen(&Options[Index]);
      FreePoolAndClear(&Options[Index].ExitData);
    }
  }
  FreeBootOptionEntries(Options, Count);
}
