// The descriptions that the option enumeration gives to the boot devices it
// finds. Each builder answers a new pool string (the caller frees it) or NULL
// when it has no text for the device; the enumeration asks them in the order
// GetUsbDescription, GetDiskInfoDescription, the NVMe builder
// (descriptions/NvmeDescription.h), GetPlatformDescription,
// GetTypeDescription and takes the first text. Tarvik's.
//
// Each builder has a form that returns a status beside the text:
// EFI_NOT_FOUND when it has no text for the device, EFI_OUT_OF_RESOURCES when
// the pool ran out. The enumeration uses those: a device described by the
// next builder for lack of pool would look like another device, and the
// refresh would rename or duplicate its option.
#pragma once

#include "Uefi.h"

// Manufacturer, product and serial number of the USB device on the handle's
// path, read as string descriptors in US English (0x0409), with the spaces
// collapsed; NULL when the path leads to no USB device or all three strings
// are missing or empty.
CHAR16 *GetUsbDescription(EFI_HANDLE Handle);
EFI_STATUS DescribeUsbDevice(EFI_HANDLE Handle, CHAR16 **Description);

// The model of an AHCI or IDE disk (identify data) or the vendor and product
// of a SCSI disk (inquiry data), with the spaces collapsed; NULL for other
// disk information interfaces, a failing command or data returned short.
CHAR16 *GetDiskInfoDescription(EFI_HANDLE Handle);
EFI_STATUS DescribeDiskInfo(EFI_HANDLE Handle, CHAR16 **Description);

// A copy of the DeviceDescriptionProtocol string on the handle; NULL when the
// handle has none, or its string does not end within DRIVER_TEXT_MAX_LENGTH
// characters.
CHAR16 *GetPlatformDescription(EFI_HANDLE Handle);
EFI_STATUS DescribeFromPlatform(EFI_HANDLE Handle, CHAR16 **Description);

// The device's kind by the nodes of its path ("Hard Drive", "USB Device",
// "IPV4 Network" ...); "Misc Device" when no rule applies. NULL only when the
// handle has no device path or the pool runs out.
CHAR16 *GetTypeDescription(EFI_HANDLE Handle);
EFI_STATUS DescribeByType(EFI_HANDLE Handle, CHAR16 **Description);

// The name that the driver of the PCI controller on the handle's path gives
// to the handle's parent (the driver's string, not to be released), or NULL.
// For network boot devices.
CHAR16 *GetNetworkControllerName(EFI_HANDLE Handle);
EFI_STATUS FindNetworkControllerName(EFI_HANDLE Handle, CHAR16 **Name);
