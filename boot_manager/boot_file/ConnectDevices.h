// Connecting controllers, for the short-form expansions. Internal to the boot
// manager library; ConnectDevicePath, ConnectAll and ConnectUsbHostControllers
// are declared in BootFileLocation.h.
#pragma once

#include "Uefi.h"

// Connects every PCI controller of class 0x0C, subclass 0x03 (a USB host
// controller) with RemainingDevicePath (may be NULL). Returns the status of the
// last operation made, or the search's error.
EFI_STATUS ConnectUsbHostControllersWith(EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive);

// The DXE dispatcher's result, or EFI_NOT_FOUND when the image found no DXE
// services table.
EFI_STATUS RunDxeDispatcher();
