/*
 * Builds the platform's fixed device paths at compile time from a few PCI device numbers and ACPI
 * IDs. Two helpers assemble the shapes used more than once, and the other paths are written out
 * node by node. Each path is one contiguous packed record closed by an end node, so code that
 * walks it as a generic device path knows where to stop.
 */
#include "PlatformDevicePaths.h"

#include "StaticDevicePath.h"

namespace {

// PCI devices of the platform controller hub and the processor.
constexpr UINT8 kGraphicsDevice = 0x02;
constexpr UINT8 kUsbDevice = 0x14;
// Device 22, the same one ME_DEVICE_ID_ADDRESS reads through the configuration window; the two
// must agree.
constexpr UINT8 kMeDevice = 0x16;
constexpr UINT8 kMeStorageRedirectionFunction = 2;
constexpr UINT8 kSataDevice = 0x17;
// Device 31 holds both the LPC bridge at function 0 and the LAN controller at function 6, so only
// the function number tells their paths apart.
constexpr UINT8 kLpcDevice = 0x1F;
constexpr UINT8 kLanFunction = 6;

constexpr UINT32 kPs2KeyboardPnpId = 0x0303;
constexpr UINT32 kSerialPortPnpId = 0x0501;
// _ADR of the built-in panel in the ACPI video extensions' _DOD form: the
// ACPI device ID scheme, detectable by the BIOS, display type 4 (internal
// flat panel).
constexpr UINT32 kPanelAdr = 0x80013400;
constexpr UINT8 kUsbKeyboardPort = 0x0A;
// USB HID class, boot interface subclass, keyboard protocol (USB HID 1.11,
// section 4).
constexpr UINT8 kUsbHidClass = 0x03;
constexpr UINT8 kUsbBootInterfaceSubClass = 0x01;
constexpr UINT8 kUsbKeyboardProtocol = 0x01;

// The nodes take 12, 6 and 4 bytes, which makes the 22 that the header asserts.
constexpr PciControllerPath PciController(UINT8 Device, UINT8 Function) {
  return {PciRootNode(0), PciNode(Device, Function), EndNode()};
}

// Both keyboards share every node but this one's Uid, 0 or 1, so the Uid alone keeps their paths
// distinct.
constexpr PciAcpiDevicePath Ps2Keyboard(UINT32 Uid) {
  return {PciRootNode(0), PciNode(kLpcDevice, 0), AcpiPnpNode(kPs2KeyboardPnpId, Uid), EndNode()};
}

}  // namespace

// In a USB class node 0xFFFF matches any vendor or product ID, leaving class, subclass and
// protocol to select the keyboard.
constinit const UsbClassPath gUsbBootKeyboardPath = {
    UsbClassNode(0xFFFF, 0xFFFF, kUsbHidClass, kUsbBootInterfaceSubClass, kUsbKeyboardProtocol), EndNode()};
constinit const PanelPath gPanelDisplayPath = {PciRootNode(0), PciNode(kGraphicsDevice, 0), AcpiAdrNode(kPanelAdr),
                                               EndNode()};
// The UART arguments are baud rate, data bits, parity and stop bits; a parity of 1 means none, as
// 0 would mean the default.
constinit const SerialTerminalPath gSerialConsolePath = {PciRootNode(0),
                                                         PciNode(kLpcDevice, 0),
                                                         AcpiPnpNode(kSerialPortPnpId, 0),
                                                         UartNode(115200, 8, 1, 1),
                                                         MessagingVendorNode(DEVICE_PATH_MESSAGING_PC_ANSI),
                                                         EndNode()};

constinit PciControllerPath gDisplayControllerPath = PciController(kGraphicsDevice, 0);
constinit PciAcpiDevicePath gPs2KeyboardPath = Ps2Keyboard(0);
constinit PciAcpiDevicePath gSecondPs2KeyboardPath = Ps2Keyboard(1);
constinit UsbPortPath gUsbKeyboardPortPath = {PciRootNode(0), PciNode(kUsbDevice, 0), UsbNode(kUsbKeyboardPort, 0),
                                              EndNode()};
constinit PciControllerPath gSataControllerPath = PciController(kSataDevice, 0);
constinit PciControllerPath gUsbControllerPath = PciController(kUsbDevice, 0);
constinit PciControllerPath gLanControllerPath = PciController(kLpcDevice, kLanFunction);
constinit PciControllerPath gMeStorageRedirectionPath = PciController(kMeDevice, kMeStorageRedirectionFunction);
