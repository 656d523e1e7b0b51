// The reference platform's boot application: the steps a platform boot
// manager takes before and after the Startup Menu, one file each.
#pragma once

#include "Scenario.h"
#include "Uefi.h"

// Reads \OQ\SCENARIO.TXT from the boot disk into *Out; the defaults when the
// file is absent. EFI_INVALID_PARAMETER or EFI_OUT_OF_RESOURCES for a broken
// file, reported on the console with its line.
EFI_STATUS LoadScenario(EFI_HANDLE BootDevice, Scenario *Out);
// Writes the scenario's variables.
VOID PresetVariables(const Scenario *Settings);
// Installs the outside protocols the scenario asks for.
VOID InstallPlatformProtocols(const Scenario *Settings);
// Reads the firmware volume \OQ\IMAGES.FV from the boot disk into pages and
// has the DXE core publish it; *Volume is its handle.
EFI_STATUS LoadFirmwareVolume(EFI_HANDLE BootDevice, EFI_HANDLE *Volume);
// Starts Penlow from Volume with the selection code Code as its load options;
// returns what StartImage returned.
EFI_STATUS StartPenlow(EFI_HANDLE Volume, UINT16 Code);

// A whole file of the boot disk in pool, or NULL.
VOID *ReadBootFile(EFI_HANDLE BootDevice, const CHAR16 *Path, UINTN *Size);
// The device path of File in Volume, in pool; NULL when memory runs out.
EFI_DEVICE_PATH_PROTOCOL *FileInVolume(EFI_HANDLE Volume, const EFI_GUID *File);
