// Device-path nodes as compile-time values, for the fixed paths Tarvik hands
// out or stores (UEFI 2.10, chapter 10). A path is a packed structure of
// these nodes ending in EndNode(); each node's length is its own size.
#pragma once

#include "DevicePath.h"

constexpr EFI_DEVICE_PATH_PROTOCOL DevicePathHeader(UINT8 Type, UINT8 SubType, UINT16 Length) {
  return {Type, SubType, {UINT8(Length & 0xFF), UINT8(Length >> 8)}};
}

// Acpi(PNPxxxx,Uid) for the PNP ID 0xxxxx.
constexpr ACPI_HID_DEVICE_PATH AcpiPnpNode(UINT32 PnpId, UINT32 Uid) {
  return {DevicePathHeader(ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH)), EISA_PNP_ID(PnpId), Uid};
}

// PciRoot(Uid): the PNP0A03 host bridge.
constexpr ACPI_HID_DEVICE_PATH PciRootNode(UINT32 Uid) { return AcpiPnpNode(0x0A03, Uid); }

// AcpiAdr(Adr): a display output by its _ADR value.
constexpr ACPI_ADR_DEVICE_PATH AcpiAdrNode(UINT32 Adr) {
  return {DevicePathHeader(ACPI_DEVICE_PATH, ACPI_ADR_DP, sizeof(ACPI_ADR_DEVICE_PATH)), Adr};
}

constexpr PCI_DEVICE_PATH PciNode(UINT8 Device, UINT8 Function) {
  return {DevicePathHeader(HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH)), Function, Device};
}

// USB(Port,Interface).
constexpr USB_DEVICE_PATH UsbNode(UINT8 Port, UINT8 Interface) {
  return {DevicePathHeader(MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH)), Port, Interface};
}

// UsbClass(Vendor,Product,Class,SubClass,Protocol); 0xFFFF and 0xFF match any.
constexpr USB_CLASS_DEVICE_PATH UsbClassNode(UINT16 Vendor, UINT16 Product, UINT8 Class, UINT8 SubClass,
                                             UINT8 Protocol) {
  return {DevicePathHeader(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, sizeof(USB_CLASS_DEVICE_PATH)),
          Vendor,
          Product,
          Class,
          SubClass,
          Protocol};
}

// Parity and StopBits use the node's encoding (1: no parity, 1: one stop bit).
constexpr UART_DEVICE_PATH UartNode(UINT64 BaudRate, UINT8 DataBits, UINT8 Parity, UINT8 StopBits) {
  return {DevicePathHeader(MESSAGING_DEVICE_PATH, MSG_UART_DP, sizeof(UART_DEVICE_PATH)), 0, BaudRate, DataBits,
          Parity, StopBits};
}

constexpr VENDOR_DEVICE_PATH MessagingVendorNode(EFI_GUID Guid) {
  return {DevicePathHeader(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH)), Guid};
}

constexpr EFI_DEVICE_PATH_PROTOCOL EndNode() {
  return DevicePathHeader(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH);
}
