// The description of an NVM Express disk: the model text, "-" and the serial
// text, taken from the controller name that the NVMe driver managing the
// disk's PCI controller publishes. Disks of any other kind get NULL, so that
// the next description builder is asked. Both images carry it; the option
// enumeration asks it after the USB and the ATA/SCSI identify builders.
#pragma once

#include "Uefi.h"

// A new pool string (the caller frees it), or NULL for a disk that is not
// NVMe, whose driver gives no name, whose name has no "-", or when the pool
// runs out. Handle is the disk's block-I/O handle.
CHAR16 *GetNvmeDescription(EFI_HANDLE Handle);

// The same, telling apart the pool running out (EFI_OUT_OF_RESOURCES, also
// while the driver is looked for) from a disk that gets no text from this
// builder (EFI_NOT_FOUND). The enumeration needs that difference: a device
// it describes differently for lack of pool would look like another device.
EFI_STATUS DescribeNvmeDisk(EFI_HANDLE Handle, CHAR16 **Description);

// The name the disk's NVMe driver gives to the disk (the driver's string,
// never released), or NULL.
CHAR16 *GetNvmeControllerName(EFI_HANDLE Handle);

// *Path = the handle's device path when its disk information names the NVMe
// interface. EFI_INVALID_PARAMETER for NULL arguments, the HandleProtocol
// error without disk information, EFI_NOT_FOUND for another interface (or
// none) or a handle without a device path.
EFI_STATUS GetNvmeDiskPath(EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL **Path);
