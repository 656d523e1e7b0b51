// Device-path nodes as compile-time values, for the fixed paths Tarvik hands
// out or stores (UEFI 2.10, chapter 10). A path is a packed structure of
// these nodes ending in EndNode(); each node's length is its own size.
#pragma once

#include "DevicePath.h"

constexpr EFI_DEVICE_PATH_PROTOCOL DevicePathHeader(UINT8 Type, UINT8 SubType, UINT16 Length) {
  return {Type, SubType, {UINT8(Length & 0xFF), UINT8(Length >> 8)}};
}

// PciRoot(Uid): the PNP0A03 host bridge.
constexpr ACPI_HID_DEVICE_PATH PciRootNode(UINT32 Uid) {
  return {DevicePathHeader(ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH)), EISA_PNP_ID(0x0A03), Uid};
}

constexpr PCI_DEVICE_PATH PciNode(UINT8 Device, UINT8 Function) {
  return {DevicePathHeader(HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH)), Function, Device};
}

constexpr USB_DEVICE_PATH UsbNode(UINT8 ParentPortNumber, UINT8 InterfaceNumber) {
  return {DevicePathHeader(MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH)), ParentPortNumber,
          InterfaceNumber};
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
