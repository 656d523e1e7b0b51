// Whether the optical drive of a BBS entry holds a bootable disc.
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/DiskInfo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "legacy/BbsPriorities.h"
#include "legacy/BbsTable.h"
#include "legacy/ElToritoCheck.h"

namespace {

// SCSI peripheral device types (byte 0 of the INQUIRY data).
constexpr UINT8 kCdDvdDevice = 0x05;
constexpr UINT8 kOpticalMemoryDevice = 0x07;
constexpr UINT32 kUsbInquirySize = 36;

// One block at Lba into a new buffer of the medium's block size.
EFI_STATUS ReadBlock(EFI_BLOCK_IO_PROTOCOL *BlockIo, EFI_LBA Lba, UINTN BlockSize, BOOLEAN RetryOnMediaChange,
                     PoolPtr<UINT8> *Block) {
  Block->reset((UINT8 *)AllocatePool(BlockSize));
  if (!*Block) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, Lba, BlockSize, Block->get());
  if (Status == EFI_MEDIA_CHANGED && RetryOnMediaChange) {
    Status = BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, Lba, BlockSize, Block->get());
  }
  return Status;
}

UINTN BlockSizeOf(EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  return BlockIo != NULL && BlockIo->Media != NULL ? BlockIo->Media->BlockSize : 0;
}

// A node behind the entry's PCI device and function that makes the handle
// the entry's drive: a USB node (when looking for a USB drive) or the SATA
// node of the entry's port. The bus is not compared: the BBS entry's bus
// numbers are the legacy BIOS's.
BOOLEAN IsBehindEntry(const EFI_DEVICE_PATH_PROTOCOL *Path, const BBS_TABLE *Entry, BOOLEAN Usb) {
  UINT8 Device = (UINT8)Entry->Device;
  UINT8 Function = (UINT8)Entry->Function;
  UINT32 Ibv1 = Entry->IBV1;
  BOOLEAN SataPort = (Ibv1 & BBS_IBV1_SATA_PORT) != 0;
  UINT16 Port = (UINT16)(Ibv1 & ~BBS_IBV1_SATA_PORT);
  BOOLEAN PastController = FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    UINTN Length = DevicePathNodeLength(Node);
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return FALSE;  // an invalid path
    }
    UINT8 Type = DevicePathType(Node);
    UINT8 SubType = DevicePathSubType(Node);
    if (!PastController) {
      const auto *Pci = reinterpret_cast<const PCI_DEVICE_PATH *>(Node);
      PastController = Type == HARDWARE_DEVICE_PATH && SubType == HW_PCI_DP && Length >= sizeof(PCI_DEVICE_PATH) &&
                       Pci->Device == Device && Pci->Function == Function;
      continue;
    }
    if (Type != MESSAGING_DEVICE_PATH) {
      continue;
    }
    if (Usb && SubType == MSG_USB_DP) {
      return TRUE;
    }
    if (SubType == MSG_SATA_DP && SataPort && Length >= sizeof(SATA_DEVICE_PATH) &&
        reinterpret_cast<const SATA_DEVICE_PATH *>(Node)->HBAPortNumber == Port) {
      return TRUE;
    }
  }
  return FALSE;
}

// The peripheral device type a USB drive reports; 0 for other drives and
// when the drive does not answer.
UINT8 UsbPeripheralType(EFI_HANDLE Handle) {
  auto *DiskInfo = HandleInterface<EFI_DISK_INFO_PROTOCOL>(Handle, &gEfiDiskInfoProtocolGuid);
  if (DiskInfo == NULL || !CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoUsbInterfaceGuid)) {
    return 0;
  }
  UINT8 Inquiry[kUsbInquirySize] = {};
  UINT32 Size = sizeof(Inquiry);
  if (EFI_ERROR(DiskInfo->Inquiry(DiskInfo, Inquiry, &Size)) || Size == 0) {
    return 0;
  }
  return Inquiry[0];
}

}  // namespace

EFI_BLOCK_IO_PROTOCOL *FindBbsBlockIo(const BBS_TABLE *Entry, BOOLEAN Usb) {
  if (Entry == NULL) {
    return NULL;
  }
  EFI_BLOCK_IO_PROTOCOL *BlockIo = NULL;
  EFI_HANDLE Found = FindHandle(&gEfiBlockIoProtocolGuid, [&](EFI_HANDLE Handle) -> BOOLEAN {
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
    if (Path == NULL || !IsBehindEntry(Path, Entry, Usb)) {
      return FALSE;
    }
    BlockIo = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
    if (BlockIo == NULL || BlockIo->Media == NULL) {
      return FALSE;
    }
    UINT8 PeripheralType = UsbPeripheralType(Handle);
    return Usb ? PeripheralType == kCdDvdDevice || PeripheralType == kOpticalMemoryDevice
               : BlockIo->Media->RemovableMedia != FALSE;
  });
  return Found != NULL ? BlockIo : NULL;
}

BOOLEAN ReadBootCatalogLba(EFI_BLOCK_IO_PROTOCOL *BlockIo, UINT32 *Lba) {
  UINTN BlockSize = BlockSizeOf(BlockIo);
  if (BlockSize == 0 || Lba == NULL) {
    return FALSE;
  }
  PoolPtr<UINT8> Block;
  if (EFI_ERROR(ReadBlock(BlockIo, EL_TORITO_BOOT_RECORD_LBA, BlockSize, TRUE, &Block))) {
    return FALSE;
  }
  return ElToritoBootCatalogLba(Block.get(), BlockSize, Lba);
}

BOOLEAN HasBootableOpticalMedia(const BBS_TABLE *Entry, BOOLEAN Usb) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = FindBbsBlockIo(Entry, Usb);
  if (BlockIo == NULL || !BlockIo->Media->RemovableMedia) {
    return FALSE;
  }
  UINT32 CatalogLba;
  if (!ReadBootCatalogLba(BlockIo, &CatalogLba)) {
    return FALSE;
  }
  // The medium may have changed since; the block size is read again.
  UINTN BlockSize = BlockSizeOf(BlockIo);
  PoolPtr<UINT8> Block;
  if (BlockSize == 0 || EFI_ERROR(ReadBlock(BlockIo, CatalogLba, BlockSize, FALSE, &Block))) {
    return FALSE;
  }
  return IsBootableBootCatalog(Block.get(), BlockSize);
}
