// UsbPortFilterProtocol: the platform's USB device filter. Tarvik registers
// its admission callback at start-up; the filter calls it for each USB device
// and admits the device only when the callback answers TRUE. Tarvik uses it
// to keep USB mass storage out when USB boot is off and to let the
// management engine's USB-redirection device in only for a redirection boot.
#pragma once

#include "Uefi.h"

#define USB_PORT_FILTER_PROTOCOL_GUID { 0x5b4cb5fd, 0x42f4, 0x27a0, { 0xcc, 0xeb, 0xd9, 0xa2, 0x8e, 0x6b, 0x91, 0xfc } }
inline EFI_GUID gUsbPortFilterProtocolGuid = USB_PORT_FILTER_PROTOCOL_GUID;

// Context and Device are the filter's and only tested for NULL.
// InterfaceDescriptor, when not NULL, is the device's USB interface
// descriptor (byte 5 is the interface class); Port is its port number.
// TRUE admits the device, FALSE refuses it.
typedef BOOLEAN(EFIAPI *USB_PORT_ADMISSION)(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port);

// The result is not used by Tarvik.
typedef EFI_STATUS(EFIAPI *USB_PORT_FILTER_REGISTER)(USB_PORT_ADMISSION Callback);

struct UsbPortFilterProtocol {
  VOID *Reserved0[2];
  USB_PORT_FILTER_REGISTER RegisterAdmissionCallback;  // slot 2
};
static_assert(offsetof(UsbPortFilterProtocol, RegisterAdmissionCallback) == 2 * sizeof(VOID *));
