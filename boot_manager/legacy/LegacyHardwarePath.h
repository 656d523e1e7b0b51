// The UEFI hardware path that follows the BBS node of a legacy option: the
// disk behind a SATA port or an NVMe namespace, or the PCI controller of the
// BBS entry. Internal to the boot manager library. Each gives a new pool path
// in *Path (the caller frees it) and EFI_SUCCESS, EFI_NOT_FOUND when no device
// matches, or EFI_OUT_OF_RESOURCES: a refresh that runs out of pool must not
// take a device for gone.
#pragma once

#include "Uefi.h"

// The disk-information handle on the AHCI controller at (Bus, Device,
// Function) whose SATA node carries this HBA port and port multiplier port.
EFI_STATUS FindSataDiskPath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Port, UINT32 Multiplier,
                            EFI_DEVICE_PATH_PROTOCOL **Path);

// The disk-information handle on the NVMe controller at (Bus, Device,
// Function) whose namespace node carries NamespaceId.
EFI_STATUS FindNvmeNamespacePath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 NamespaceId,
                                 EFI_DEVICE_PATH_PROTOCOL **Path);

// The first PCI I/O handle at (Bus, Device, Function); the segment is not
// compared.
EFI_STATUS FindPciDevicePath(UINT32 Bus, UINT32 Device, UINT32 Function, EFI_DEVICE_PATH_PROTOCOL **Path);
