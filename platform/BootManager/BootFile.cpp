/*
 * Builds a device path for a file on the boot device and reads the file through it; either step
 * failing gives NULL.
 */
#include "BootManager.h"
#include "DevicePathLib.h"
#include "DxeServicesLib.h"
#include "PoolPtr.h"

VOID *ReadBootFile(EFI_HANDLE BootDevice, const CHAR16 *Path, UINTN *Size) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FilePath(FileDevicePath(BootDevice, Path));
  if (!FilePath) {
    return NULL;
  }
  UINT32 AuthenticationStatus = 0;
  return GetFileBufferByFilePath(FALSE, FilePath.get(), Size, &AuthenticationStatus);
}
