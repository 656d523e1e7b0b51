// Whether an option boots from a disk that carries a BitLocker-encrypted
// volume: the boot routine switches the platform's boot state for such disks.
#include "policy/EncryptedVolume.h"

#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/BootFileLocation.h"
#include "boot_file/DevicePathMatch.h"
#include "options/BbsOption.h"
#include "policy/EncryptedVolumeScan.h"

namespace {

EFI_STATUS ReadSector(VOID *Context, UINT64 Lba, UINT8 *Sector) {
  auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(Context);
  return BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, Lba, ENCRYPTED_VOLUME_SECTOR_SIZE, Sector);
}

// A copy of a handle's path that ends where its first hard-drive node was:
// the path of the disk, whichever of its partitions the handle is.
EFI_DEVICE_PATH_PROTOCOL *DiskPathOf(const EFI_DEVICE_PATH_PROTOCOL *HandlePath) {
  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(HandlePath);
  const EFI_DEVICE_PATH_PROTOCOL *HardDrive = FindDevicePathNode(Copy, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (HardDrive != NULL) {
    SetDevicePathEndNode(const_cast<EFI_DEVICE_PATH_PROTOCOL *>(HardDrive));
  }
  return Copy;
}

BOOLEAN IsOptionDisk(const BootOptionEntry *Entry, const EFI_DEVICE_PATH_PROTOCOL *HandlePath,
                     const EFI_DEVICE_PATH_PROTOCOL *OptionPath) {
  if (IsBbsOption(Entry)) {
    // The hardware path behind the BBS node names the controller or disk.
    return PciPathsCorrespond(HandlePath, NextDevicePathNode(Entry->FilePath));
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Disk(DiskPathOf(HandlePath));
  return Disk && PciPathsCorrespond(Disk.get(), OptionPath);
}

}  // namespace

BOOLEAN IsEncryptedVolumeDisk(const BootOptionEntry *Entry) {
  if (Entry == NULL || Entry->FilePath == NULL) {
    return FALSE;
  }
  const EFI_DEVICE_PATH_PROTOCOL *OptionPath = Entry->FilePath;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Expanded;
  if (DevicePathStartsWithNode(OptionPath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    Expanded.reset(ExpandOptionHardDrivePath(OptionPath));
    if (!Expanded) {
      return FALSE;  // no disk holds the partition
    }
    OptionPath = Expanded.get();
  }
  return FindHandle(&gEfiBlockIoProtocolGuid, [&](EFI_HANDLE Handle) -> BOOLEAN {
           EFI_DEVICE_PATH_PROTOCOL *HandlePath = DevicePathFromHandle(Handle);
           if (!IsDevicePathValid(HandlePath, 0) || !IsOptionDisk(Entry, HandlePath, OptionPath)) {
             return FALSE;
           }
           auto *BlockIo = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
           return BlockIo != NULL && BlockIo->Media != NULL && BlockIo->Media->RemovableMedia != TRUE &&
                  DiskHasEncryptedVolume(BlockIo);
         }) != NULL;
}

BOOLEAN DiskHasEncryptedVolume(EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  if (BlockIo == NULL || BlockIo->Media == NULL) {
    return FALSE;
  }
  PoolPtr<UINT8> Sector0((UINT8 *)AllocatePool(ENCRYPTED_VOLUME_SECTOR_SIZE));
  PoolPtr<UINT8> Scratch((UINT8 *)AllocatePool(ENCRYPTED_VOLUME_SECTOR_SIZE));
  if (!Sector0 || !Scratch || EFI_ERROR(ReadSector(BlockIo, 0, Sector0.get()))) {
    return FALSE;
  }
  return ScanMbrForEncryptedVolume(Sector0.get(), ReadSector, BlockIo, Scratch.get());
}
