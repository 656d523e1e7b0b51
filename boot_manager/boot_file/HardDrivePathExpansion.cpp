// The full path of an option stored as a short-form hard-drive path, for the
// checks that look for the option's disk.
#include "boot_file/BootFileLocation.h"

#include "DevicePathLib.h"

EFI_DEVICE_PATH_PROTOCOL *ExpandOptionHardDrivePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (!DevicePathStartsWithNode(DevicePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    return NULL;
  }
  EFI_DEVICE_PATH_PROTOCOL *Full = DuplicateDevicePath(DevicePath);
  ExpandHardDriveShortForm(&Full);
  return Full;
}
