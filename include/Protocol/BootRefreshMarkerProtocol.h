// BootRefreshMarkerProtocol: a marker without interface. Tarvik installs it
// when the management engine needs the boot options refreshed in this boot;
// the boot manager library's option refresh runs only while it is installed,
// and its presence also answers the library's boot-mode test.
#pragma once

#include "Uefi.h"

#define BOOT_REFRESH_MARKER_PROTOCOL_GUID { 0x43b3c11f, 0x2b67, 0x4261, { 0xae, 0x45, 0x7b, 0x81, 0xd2, 0x31, 0x00, 0x67 } }
inline EFI_GUID gBootRefreshMarkerProtocolGuid = BOOT_REFRESH_MARKER_PROTOCOL_GUID;
