/*
 * Turns a boot option's device path into a loaded but unstarted image, trying the firmware's own
 * LoadImage first and a file buffer from LoadBootFile second.
 */
#include "BootOptionWalk.h"

#include "DevicePathLib.h"
#include "boot_file/BootFileLocation.h"

EFI_STATUS LoadOptionImage(const EFI_DEVICE_PATH_PROTOCOL *OptionPath, EFI_HANDLE *Image) {
  EFI_DEVICE_PATH_PROTOCOL *Path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(OptionPath);
  EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, Path, NULL, 0, Image);
  if (!EFI_ERROR(Status)) {
    return Status;
  }
  // LoadBootFile replaces the path it is given by the full path it loaded.
  EFI_DEVICE_PATH_PROTOCOL *Expanded = DuplicateDevicePath(OptionPath);
  UINTN Size = 0;
  PoolPtr<VOID> File(Expanded != NULL ? LoadBootFile(&Expanded, &Size) : NULL);
  // Takes ownership only now, because LoadBootFile may have changed the pointer.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Full(Expanded);
  // The caller then sees the first LoadImage's error.
  if (!File || !Full) {
    return Status;
  }
  return gBS->LoadImage(TRUE, gImageHandle, Full.get(), File.get(), Size, Image);
}
