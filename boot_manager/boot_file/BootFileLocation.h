// From the device path stored in a boot option to the file in memory. Stored
// paths are often short forms: a path that starts at a hard-drive partition,
// a USB device named by class or serial number, a firmware-volume file
// relative to the running image, or a removable device whose medium carries
// the default boot file. These operations connect the controllers along a
// path, expand the short forms to full paths and read the file.
#pragma once

#include "Uefi.h"
#include "boot_file/DevicePathMatch.h"

// Reads the file the option path *DevicePath names, expanding short forms
// and falling back to the removable-media default file. Returns a pool
// buffer of *FileSize bytes, or NULL. *DevicePath is replaced by the full path
// that was loaded (NULL when nothing was); the caller frees both.
VOID *LoadBootFile(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *FileSize);

// Replaces a path that begins with a hard-drive media node by the full path
// of the partition (found through the HDDP cache, or after connecting every
// controller), followed by the nodes behind the hard-drive node; or by NULL
// when no partition matches. The short form is released. A path that does
// not begin with a hard-drive node is left as it is.
VOID ExpandHardDriveShortForm(EFI_DEVICE_PATH_PROTOCOL **DevicePath);

// The same for a check that only asks whether the partition is there (the
// option refresh): a partition found in the cache stays where it is instead
// of moving to the front. A check runs over every option in turn, so moving
// each one's partition first would rewrite HDDP at every check of every
// refresh, with nothing booted; the order is kept for the boots it speeds up.
// A partition found by connecting every controller is still added.
VOID ExpandHardDriveShortFormKeepingCacheOrder(EFI_DEVICE_PATH_PROTOCOL **DevicePath);

// For a path that begins with a hard-drive node, a new full path (a copy
// expanded by ExpandHardDriveShortForm; the caller frees it); otherwise NULL.
// For the checks that look for an option's disk.
EFI_DEVICE_PATH_PROTOCOL *ExpandOptionHardDrivePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// Connects the controllers along DevicePath, running the DXE dispatcher when
// a pass makes no progress (only at TPL_APPLICATION). Handle (optional)
// receives the last handle connected. EFI_INVALID_PARAMETER for NULL.
EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_HANDLE *Handle);

// Connects every handle recursively, then runs the DXE dispatcher; returns
// the dispatcher's status.
EFI_STATUS ConnectAll();

// Connects every PCI controller of class 0x0C, subclass 0x03 (USB host
// controllers) recursively; returns the status of the last operation made.
EFI_STATUS ConnectUsbHostControllers();
