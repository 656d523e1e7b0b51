#include "boot_file/BootFileLocation.h"

#include "DevicePathLib.h"
#include "DxeServicesLib.h"
#include "MemoryAllocationLib.h"
#include "boot_file/BootFileShortForms.h"
#include "boot_file/DefaultBootFileCheck.h"

namespace {

// A USB short form is expanded by loading each matching device's path, which
// could again hold a USB short form if a driver publishes such a path. Two
// levels cover every real topology; deeper nesting is not expanded.
constexpr UINTN kMaxUsbNesting = 2;

// Replaces *DevicePath with Replacement (which may be NULL).
VOID ReplacePath(EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_DEVICE_PATH_PROTOCOL *Replacement) {
  FreePool(*DevicePath);
  *DevicePath = Replacement;
}

// *FileSize is 0 unless the file was read (GetFileBufferByFilePath's
// contract).
VOID *ReadFile(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINTN *FileSize) {
  UINT32 AuthenticationStatus;
  return GetFileBufferByFilePath(TRUE, DevicePath, FileSize, &AuthenticationStatus);
}

}  // namespace

VOID *LoadBootFileAtDepth(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *FileSize, UINTN Depth) {
  if (FileSize != NULL) {
    *FileSize = 0;
  }
  if (DevicePath == NULL || FileSize == NULL) {
    return NULL;
  }
  if (*DevicePath == NULL || !IsDevicePathValid(*DevicePath, 0)) {
    ReplacePath(DevicePath, NULL);
    return NULL;
  }
  ConnectDevicePath(*DevicePath, NULL);

  VOID *Buffer = NULL;
  if (DevicePathStartsWithNode(*DevicePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    ExpandHardDriveShortForm(DevicePath);
    if (*DevicePath == NULL) {
      return NULL;
    }
  } else if (Depth < kMaxUsbNesting) {
    const EFI_DEVICE_PATH_PROTOCOL *UsbNode = FindUsbShortFormNode(*DevicePath);
    if (UsbNode != NULL) {
      Buffer = LoadUsbShortForm(DevicePath, UsbNode, FileSize, Depth);
      if (Buffer == NULL) {
        return NULL;
      }
    }
  }

  if (IsFvRelativePath(*DevicePath)) {
    ReplacePath(DevicePath, ResolveFvRelativePath(*DevicePath));
    if (*DevicePath == NULL) {
      FreePool(Buffer);
      *FileSize = 0;
      return NULL;
    }
  }
  if (Buffer != NULL) {
    return Buffer;
  }

  Buffer = ReadFile(*DevicePath, FileSize);
  if (Buffer == NULL) {
    EFI_HANDLE Removable = FindRemovableMediaHandle(*DevicePath);
    if (Removable != NULL) {
      ReplacePath(DevicePath, FileDevicePath(Removable, DEFAULT_BOOT_FILE_NAME));
      if (*DevicePath != NULL) {
        Buffer = ReadFile(*DevicePath, FileSize);
      }
    }
  }
  if (Buffer == NULL) {
    ReplacePath(DevicePath, NULL);
  }
  return Buffer;
}

VOID *LoadBootFile(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *FileSize) {
  return LoadBootFileAtDepth(DevicePath, FileSize, 0);
}
