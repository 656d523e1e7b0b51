// The removable-media default file. An option for a removable device (or a
// path that names no file at all) boots whatever medium is inserted, through
// "\EFI\BOOT\BOOTX64.EFI" on one of the device's file systems.
#include "boot_file/BootFileShortForms.h"

#include "DevicePathLib.h"
#include "FileHandleLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "Protocol/FileSystemExclusionProtocol.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DefaultBootFileCheck.h"
#include "boot_file/DevicePathMatch.h"

namespace {

EFI_STATUS ReadFileAt(VOID *Context, UINT64 Offset, UINTN *Size, VOID *Buffer) {
  auto *File = static_cast<EFI_FILE_PROTOCOL *>(Context);
  EFI_STATUS Status = File->SetPosition(File, Offset);
  return EFI_ERROR(Status) ? Status : File->Read(File, Size, Buffer);
}

// EFI_SUCCESS when the volume's default file is a boot file for this machine.
EFI_STATUS CheckVolumeDefaultFile(EFI_HANDLE Handle) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  EFI_STATUS Status = HandleInterfaceWithStatus(Handle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  FileHandlePtr Root;
  Status = FileSystem->OpenVolume(FileSystem, Root.out());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  FileHandlePtr File;
  Status = Root.get()->Open(Root.get(), File.out(), (CHAR16 *)DEFAULT_BOOT_FILE_NAME, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PoolPtr<EFI_FILE_INFO> Info(FileHandleGetInfo(File.get()));
  if (!Info) {
    return EFI_LOAD_ERROR;
  }
  return CheckDefaultBootFile(ReadFileAt, File.get(), Info->FileSize);
}

// Makes the device D names present its media: a block device is connected and
// read once, which is how a media change is noticed; any other device is
// connected so that its file systems appear.
VOID RefreshMedia(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  EFI_HANDLE Handle = DeviceOnPath(&gEfiBlockIoProtocolGuid, DevicePath);
  if (Handle != NULL) {
    gBS->ConnectController(Handle, NULL, NULL, TRUE);
    auto *BlockIo = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
    if (BlockIo == NULL || BlockIo->Media == NULL || BlockIo->Media->BlockSize == 0) {
      return;
    }
    PoolPtr<VOID> Block(AllocatePool(BlockIo->Media->BlockSize));
    if (Block) {
      BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, BlockIo->Media->BlockSize, Block.get());
    }
    return;
  }
  if (DeviceOnPath(&gEfiSimpleFileSystemProtocolGuid, DevicePath) == NULL) {
    Handle = DeviceOnPath(&gEfiDevicePathProtocolGuid, DevicePath);
    if (Handle != NULL) {
      gBS->ConnectController(Handle, NULL, NULL, TRUE);
    }
  }
}

BOOLEAN IsExcluded(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // The exclusion marker keeps internal file systems out of the search; a USB
  // stick is always searched.
  return FindDevicePathNode(Path, MESSAGING_DEVICE_PATH, MSG_USB_DP) == NULL &&
         HandleHasProtocol(Handle, &gFileSystemExclusionProtocolGuid);
}

}  // namespace

EFI_HANDLE FindRemovableMediaHandle(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (DevicePath == NULL) {
    return NULL;
  }
  RefreshMedia(DevicePath);
  return FindHandle(&gEfiSimpleFileSystemProtocolGuid, [&](EFI_HANDLE Handle) {
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
    return IsDevicePathValid(Path, 0) && !IsExcluded(Handle, Path) && DevicePathBeginsWith(Path, DevicePath) &&
           !EFI_ERROR(CheckVolumeDefaultFile(Handle));
  });
}
