// The block device behind a UEFI option, for the remote boot to a fixed
// disk. Tarvik's.
#include "remote_boot/OptionBlockIo.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/BootFileLocation.h"
#include "options/BbsOption.h"

namespace {

EFI_HANDLE LocateBlockIo(EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Path;
  EFI_HANDLE Handle = NULL;
  if (Path == NULL || EFI_ERROR(gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &Remaining, &Handle))) {
    return NULL;
  }
  return Handle;
}

}  // namespace

EFI_HANDLE FindOptionBlockIoHandle(const BootOptionEntry *Entry) {
  if (Entry == NULL || Entry->FilePath == NULL || IsBbsOption(Entry)) {
    return NULL;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(DuplicateDevicePath(Entry->FilePath));
  EFI_HANDLE Handle = LocateBlockIo(Path.get());
  if (Handle == NULL) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Full(ExpandOptionHardDrivePath(Entry->FilePath));
    Handle = LocateBlockIo(Full.get());
  }
  return Handle;
}
