// The terminals among the console's text outputs: the handles whose device
// path ends in a terminal-type node, the messaging vendor node that names
// the terminal's type (UEFI 2.10, section 10.3.4: PC-ANSI, VT-100,
// VT-100+ or VT-UTF8) right under the serial device.
#pragma once

#include "DevicePath.h"
#include "Uefi.h"

// More than a board has serial consoles.
inline constexpr UINTN MAX_TERMINALS = 4;

// The terminal-type node that ends Path, or NULL when Path is no terminal's.
const VENDOR_DEVICE_PATH *TerminalTypeNode(const EFI_DEVICE_PATH_PROTOCOL *Path);
// The handles of up to Capacity terminal text outputs; returns how many.
UINTN FindTerminals(EFI_HANDLE *Handles, UINTN Capacity);
