// Starting an application that is stored as a file of a firmware volume.
// Penlow starts the firmware applications behind its menu entries this way;
// Tarvik's boot hook and the boot-order filter start Penlow itself.
#pragma once

#include "Uefi.h"

// Loads the file FileGuid from the caller's own firmware volume (the device
// its loaded image came from), else from any other volume that holds it,
// gives it LoadOptionsSize bytes of LoadOptions (NULL or 0: none) and starts
// it. *ImageHandle must be NULL on entry and receives the new image's handle.
// Returns EFI_INVALID_PARAMETER for a non-NULL *ImageHandle or a NULL
// FileGuid, else the status of the first step that failed or StartImage's.
EFI_STATUS LaunchFvApplication(const EFI_GUID *FileGuid, const VOID *LoadOptions, UINT32 LoadOptionsSize,
                               EFI_HANDLE *ImageHandle);

// A new pool device path of FileGuid in the first firmware volume that holds
// its PE32 section: the caller's own volume first, then the others in the
// order LocateHandleBuffer gives them. EFI_NOT_FOUND when no volume has it;
// *DevicePath is NULL on every failure.
EFI_STATUS FindFvFileDevicePath(const EFI_GUID *FileGuid, EFI_DEVICE_PATH_PROTOCOL **DevicePath);

// Starts Penlow (the Startup Menu) from the firmware volume with the
// two-byte selection code *SelectionCode as its load options, or without
// load options when SelectionCode is NULL. This is the start contract that
// Tarvik's boot hook and the boot-order filter use.
EFI_STATUS LaunchStartupMenu(const UINT16 *SelectionCode, EFI_HANDLE *ImageHandle);
