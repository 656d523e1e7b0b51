// BootMenuSignalGuid: Penlow installs this GUID with a NULL interface on a new
// handle and uninstalls it at once, right before it opens the Boot Menu.
// Drivers that registered a protocol notification on it learn that the Boot
// Menu is about to open.
#pragma once

#include "Uefi.h"

#define BOOT_MENU_SIGNAL_GUID { 0xe54fa45c, 0x3fe8, 0x49c9, { 0x86, 0xc5, 0xa8, 0x6e, 0x68, 0x9b, 0xc4, 0x37 } }
inline EFI_GUID gBootMenuSignalGuid = BOOT_MENU_SIGNAL_GUID;
