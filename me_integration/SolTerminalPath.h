// The device paths of the Serial-over-LAN terminal: the UART of the
// management engine's serial controller (PCI device 0x16, function 3) with
// a VT100+ or a PC-ANSI terminal type,
//   PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenVt100Plus()
//   PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenPcAnsi()
// The boot manager puts one into the console variables, so the bytes are
// the contract.
#pragma once

#include "DevicePath.h"

inline constexpr UINT8 SOL_CONTROLLER_DEVICE = 0x16;
inline constexpr UINT8 SOL_CONTROLLER_FUNCTION = 3;

#pragma pack(push, 1)
struct SolTerminalPath {
  ACPI_HID_DEVICE_PATH Root;
  PCI_DEVICE_PATH Controller;
  UART_DEVICE_PATH Uart;
  VENDOR_DEVICE_PATH Terminal;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(SolTerminalPath) == 61);
static_assert(offsetof(SolTerminalPath, Controller) == 12);
static_assert(offsetof(SolTerminalPath, Uart) == 18);
static_assert(offsetof(SolTerminalPath, Terminal) == 37);
static_assert(offsetof(SolTerminalPath, End) == 57);

// Static paths; callers must neither free nor change them.
extern const SolTerminalPath gSolTerminalVt100PlusPath;
extern const SolTerminalPath gSolTerminalPcAnsiPath;
