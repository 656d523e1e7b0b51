// The block device behind a UEFI option, for the remote boot to a fixed
// disk. Tarvik's.
#include "remote_boot/OptionBlockIo.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/BootFileLocation.h"
#include "options/BbsOption.h"

EFI_HANDLE FindOptionBlockIoHandle(const BootOptionEntry *Entry) {
  if (Entry == NULL || Entry->FilePath == NULL || IsBbsOption(Entry)) {
    return NULL;
  }
  // The lookup runs on a private copy, which PoolPtr releases on return, so the option's own path
  // is left alone.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(DuplicateDevicePath(Entry->FilePath));
  EFI_HANDLE Handle = DeviceOnPath(&gEfiBlockIoProtocolGuid, Path.get());
  if (Handle == NULL) {
    // Expansion is tried only after the stored path has led to no block-I/O handle.
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Full(ExpandOptionHardDrivePath(Entry->FilePath));
    Handle = DeviceOnPath(&gEfiBlockIoProtocolGuid, Full.get());
  }
  return Handle;
}

// The result points into the block-I/O interface, so the caller must not free it or keep it beyond
// that interface's life.
const EFI_BLOCK_IO_MEDIA *FindOptionMedia(const BootOptionEntry *Entry) {
  EFI_HANDLE Handle = FindOptionBlockIoHandle(Entry);
  auto *BlockIo = Handle == NULL ? NULL : HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
  return BlockIo == NULL ? NULL : BlockIo->Media;
}
