// The platform's fixed device paths: the consoles and controllers Tarvik
// hands to the boot manager in BdsHookTable, and the devices its hooks
// connect or put into the console variables. The bytes are the contract with
// the boot manager, which connects and compares them:
//   PciRoot(0x0)/Pci(0x2,0x0)                          the display controller
//   PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80013400)      the panel
//   PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0|0x1)   the PS/2 keyboards
//   PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()
//   PciRoot(0x0)/Pci(0x14,0x0)[/USB(0xA,0x0)]          the USB controller, its keyboard port
//   PciRoot(0x0)/Pci(0x17,0x0)                         the SATA controller
//   PciRoot(0x0)/Pci(0x1F,0x6)                         the LAN controller
//   PciRoot(0x0)/Pci(0x16,0x2)                         the engine's storage redirection
//   UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)                any USB boot keyboard
//
// The paths that go out by pointer are mutable statics: the table's members
// are not const, and the boot manager owns what it does with them.
#pragma once

#include "DevicePath.h"

#pragma pack(push, 1)
struct PciControllerPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(PciControllerPath) == 22);

struct UsbPortPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  USB_DEVICE_PATH Port;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(UsbPortPath) == 28);
static_assert(offsetof(UsbPortPath, Controller) == 12);
static_assert(offsetof(UsbPortPath, Port) == 18);
static_assert(offsetof(UsbPortPath, End) == 24);

struct UsbClassPath {
  USB_CLASS_DEVICE_PATH Class;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(UsbClassPath) == 15);

// A device behind an ACPI-enumerated function of a PCI controller (the
// keyboard behind the LPC bridge).
struct PciAcpiDevicePath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  ACPI_HID_DEVICE_PATH Device;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(PciAcpiDevicePath) == 34);

struct PanelPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  ACPI_ADR_DEVICE_PATH Panel;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(PanelPath) == 30);

struct SerialTerminalPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  ACPI_HID_DEVICE_PATH Port;
  UART_DEVICE_PATH Uart;
  VENDOR_DEVICE_PATH Terminal;
  EFI_DEVICE_PATH_PROTOCOL End;
};
static_assert(sizeof(SerialTerminalPath) == 73);
#pragma pack(pop)

// By value into the table.
extern const UsbClassPath gUsbBootKeyboardPath;
extern const PanelPath gPanelDisplayPath;
extern const SerialTerminalPath gSerialConsolePath;

// By pointer (the connect lists and the two controller members), or used by
// the hooks.
extern PciControllerPath gDisplayControllerPath;
extern PciAcpiDevicePath gPs2KeyboardPath;
extern PciAcpiDevicePath gSecondPs2KeyboardPath;
extern UsbPortPath gUsbKeyboardPortPath;
extern PciControllerPath gSataControllerPath;
extern PciControllerPath gUsbControllerPath;
extern PciControllerPath gLanControllerPath;
extern PciControllerPath gMeStorageRedirectionPath;

// A path's first node, as the device-path protocol's type.
template <class Path> EFI_DEVICE_PATH_PROTOCOL *AsDevicePath(Path &P) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&P);
}
