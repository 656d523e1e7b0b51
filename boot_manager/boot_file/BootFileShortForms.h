// The steps of LoadBootFile, one file each. Internal to the boot manager
// library.
#pragma once

#include "Protocol/UsbIo.h"
#include "Uefi.h"

// LoadBootFile at a nesting depth: a USB short form is expanded by loading
// each matching device's path, which may itself hold a short form. The depth
// bounds that recursion against devices whose paths name each other.
VOID *LoadBootFileAtDepth(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *FileSize, UINTN Depth);

// ---- USB ----------------------------------------------------------------------

// The first USB class (3/15) or USB WWID (3/16) node of Path, or NULL.
const EFI_DEVICE_PATH_PROTOCOL *FindUsbShortFormNode(const EFI_DEVICE_PATH_PROTOCOL *Path);

// TRUE when the device behind UsbIo is the one a USB class or WWID node names.
BOOLEAN UsbDeviceMatchesNode(EFI_USB_IO_PROTOCOL *UsbIo, const EFI_DEVICE_PATH_PROTOCOL *UsbNode);

// Loads the file of a path whose UsbNode (inside *DevicePath) names the
// device: each matching device's path with the nodes behind UsbNode is loaded
// in turn. *DevicePath is replaced by the path that yielded the file, or NULL.
VOID *LoadUsbShortForm(EFI_DEVICE_PATH_PROTOCOL **DevicePath, const EFI_DEVICE_PATH_PROTOCOL *UsbNode,
                       UINTN *FileSize, UINTN Depth);

// ---- Firmware volumes ------------------------------------------------------------

// A memory-mapped node, a firmware-file node, the end: a file of a firmware
// volume named by the volume's address when the option was written.
BOOLEAN IsFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The path of a firmware volume that holds the file (the volume the path
// leads to; else the running image's volume; else any other), as a new pool
// path, or NULL.
EFI_DEVICE_PATH_PROTOCOL *ResolveFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// ---- The removable-media default file --------------------------------------------

// The first simple-file-system handle below DevicePath whose
// "\EFI\BOOT\BOOTX64.EFI" qualifies as a boot file for this machine, or NULL.
EFI_HANDLE FindRemovableMediaHandle(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
