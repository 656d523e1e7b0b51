// DeviceDescriptionProtocol: a platform-supplied description of a boot
// device, installed on the device's handle. The interface pointer itself is
// the NUL-terminated CHAR16 description; there is no table. The boot manager
// library copies it when no better description is found for the device.
#pragma once

#include "Uefi.h"

#define DEVICE_DESCRIPTION_PROTOCOL_GUID { 0xd5937f45, 0x40a6, 0x4a0e, { 0x88, 0xe3, 0xf6, 0xf2, 0x43, 0x22, 0x83, 0xe6 } }
inline EFI_GUID gDeviceDescriptionProtocolGuid = DEVICE_DESCRIPTION_PROTOCOL_GUID;
