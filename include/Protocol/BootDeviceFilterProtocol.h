// BootDeviceFilterProtocol: an optional platform filter asked for every device
// the boot manager library's enumeration finds. A device is left out when the
// filter returns EFI_SUCCESS with *Include FALSE; a filter error lets the
// device through.
#pragma once

#include "Uefi.h"

#define BOOT_DEVICE_FILTER_PROTOCOL_GUID { 0xd37aa5ca, 0x8040, 0x46cc, { 0x83, 0xad, 0x57, 0x98, 0x89, 0x59, 0xca, 0x6e } }
inline EFI_GUID gBootDeviceFilterProtocolGuid = BOOT_DEVICE_FILTER_PROTOCOL_GUID;

// The enumeration sets *Include to TRUE once, before its first call, and
// does not reset it between calls.
typedef EFI_STATUS(EFIAPI *BOOT_DEVICE_FILTER)(EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN *Include);

struct BootDeviceFilterProtocol {
  BOOT_DEVICE_FILTER FilterBootDevice;  // slot 0
};
static_assert(offsetof(BootDeviceFilterProtocol, FilterBootDevice) == 0);
