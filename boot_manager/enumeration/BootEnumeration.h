// The bootable devices of the machine, as boot option entries with
// descriptions: what the option refresh brings the stored options in line
// with. Tarvik's.
#pragma once

#include "options/LoadOptions.h"

// The optional data of every option the refresh creates: a stored option
// whose optional data is exactly these 16 bytes counts as automatically
// created.
#define AUTO_CREATED_OPTION_GUID \
  { 0x8108ac4e, 0x9f11, 0x4d59, { 0x85, 0x0e, 0xe2, 0x1a, 0x52, 0x2c, 0x59, 0xb2 } }
inline EFI_GUID gAutoCreatedOptionGuid = AUTO_CREATED_OPTION_GUID;

// The buffers of the file-system and network descriptions, NUL included.
#define ENUMERATED_DESCRIPTION_LENGTH 100

// One unnumbered, active boot entry per device, as a pool array the caller
// releases with FreeBootOptionEntries (NULL with Count 0 when there is
// none):
//   1. block devices that are not logical partitions, removable ones first
//      (DeviceClass 8), then fixed ones (16), each described by the first
//      builder of DeviceDescriptions.h that has a text (none: left out);
//   2. file systems without block I/O, "UEFI Non-Block Boot Device";
//   3. load-file devices, only when OQ_BootOptions's NetworkBoot is 1, by the
//      type of their path and, when the adapter's driver names it, " - " and
//      that name.
// A BootDeviceFilterProtocol may leave devices out. Entries carry no optional
// data and VendorFlags of their DeviceClass only.
BootOptionEntry *EnumerateBootDevices(UINTN *Count);

// The same with a status. EFI_OUT_OF_RESOURCES (nothing is returned then)
// when the pool ran out anywhere, a description included: a list missing a
// device, or naming one by another text, would make the refresh drop or
// duplicate its option. Otherwise the error of listing the devices, or of
// reading OQ_BootOptions (other than EFI_NOT_FOUND); EFI_SUCCESS with or
// without entries.
EFI_STATUS ListBootDevices(BootOptionEntry **Entries, UINTN *Count);
