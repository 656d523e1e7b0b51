// The boot option of the management engine's USB-redirection device (Intel
// USBr): a USB option whose description begins with "Intel USBr", found
// either on the redirection port of the PCH's USB controller (a UEFI option)
// or as a legacy CD-ROM.
#pragma once

#include "DevicePath.h"
#include "options/LoadOptions.h"

// The redirection device's port on the PCH's USB controller (device 0x14):
// 0x0F on a class-1 PCH, 0x0B on a class-2 one.
inline constexpr UINT8 USBR_CONTROLLER_DEVICE = 0x14;
inline constexpr UINT8 USBR_PORT_PCH_CLASS_1 = 0x0F;
inline constexpr UINT8 USBR_PORT_PCH_CLASS_2 = 0x0B;

// PciRoot(0x0)/Pci(0x14,0x0)/USB(Port,Interface): the path a UEFI option of
// the redirection device begins with. Its nodes add up to 28 bytes.
#pragma pack(push, 1)
struct UsbrBootPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  USB_DEVICE_PATH Usb;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(UsbrBootPath) == 28);
static_assert(offsetof(UsbrBootPath, Controller) == 12);
static_assert(offsetof(UsbrBootPath, Usb) == 18);
static_assert(offsetof(UsbrBootPath, End) == 24);

// The index of the first entry that is the redirection device's option, or
// MAX_UINTN. The UEFI pass looks for the option's file system on the
// redirection port, the legacy pass for a BBS CD-ROM. Needs the engine's
// boot options record (its interface bit picks the USB interface).
UINTN FindUsbrBootOption(BootOptionEntry *Entries, UINTN Count, BOOLEAN UefiPass);
