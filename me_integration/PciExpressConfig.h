// The platform's PCI Express configuration window (ECAM, PCI Express Base
// Specification 4.0, section 7.2.2): function Bus:Device.Function's
// configuration space is mapped at Base + (Bus << 20 | Device << 15 |
// Function << 12). Read through lib's MMIO functions.
#pragma once

#include "Uefi.h"

inline constexpr UINTN PCI_EXPRESS_CONFIG_BASE = 0xF8000000;
inline constexpr UINTN PCI_DEVICE_ID_OFFSET = 0x02;

constexpr UINTN PciExpressConfigAddress(UINTN Bus, UINTN Device, UINTN Function, UINTN Offset) {
  return PCI_EXPRESS_CONFIG_BASE + (Bus << 20 | Device << 15 | Function << 12) + Offset;
}

// The LPC bridge, whose device ID names the PCH.
inline constexpr UINTN LPC_BRIDGE_DEVICE_ID_ADDRESS = PciExpressConfigAddress(0, 31, 0, PCI_DEVICE_ID_OFFSET);
static_assert(LPC_BRIDGE_DEVICE_ID_ADDRESS == 0xF80F8002);

// The management engine's PCI function (bus 0, device 22, function 0): its
// device ID reads all ones while the function is hidden; its firmware
// status register is at 0x40.
inline constexpr UINTN ME_DEVICE_ID_ADDRESS = PciExpressConfigAddress(0, 22, 0, PCI_DEVICE_ID_OFFSET);
inline constexpr UINTN ME_FIRMWARE_STATUS_ADDRESS = PciExpressConfigAddress(0, 22, 0, 0x40);
static_assert(ME_DEVICE_ID_ADDRESS == 0xF80B0002);
static_assert(ME_FIRMWARE_STATUS_ADDRESS == 0xF80B0040);
