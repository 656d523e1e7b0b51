// The boot option of the management engine's USB-redirection device (Intel
// USBr): a USB option whose description begins with "Intel USBr", found
// either on the redirection port of the PCH's USB controller (a UEFI option)
// or as a legacy CD-ROM.
#pragma once

#include "options/LoadOptions.h"

// The redirection device's port on the PCH's USB controller (device 0x14):
// 0x0F on a class-1 PCH, 0x0B on a class-2 one.
inline constexpr UINT8 USBR_CONTROLLER_DEVICE = 0x14;
inline constexpr UINT8 USBR_PORT_PCH_CLASS_1 = 0x0F;
inline constexpr UINT8 USBR_PORT_PCH_CLASS_2 = 0x0B;

// The index of the first entry that is the redirection device's option, or
// MAX_UINTN. The UEFI pass looks for the option's file system on the
// redirection port, the legacy pass for a BBS CD-ROM. Needs the engine's
// boot options record (its interface bit picks the USB interface).
UINTN FindUsbrBootOption(BootOptionEntry *Entries, UINTN Count, BOOLEAN UefiPass);
