// A Space key press placed into the i8042 keyboard controller's output
// buffer, as if the keyboard had sent it: the boot loader of a CD/DVD or of
// the USB-redirection medium that asks "press any key to boot" finds the
// key waiting. The controller is reached through lib's port I/O only.
#pragma once

#include "Uefi.h"

inline constexpr UINT16 I8042_DATA_PORT = 0x60;
inline constexpr UINT16 I8042_STATUS_PORT = 0x64;  // read: status; write: command
inline constexpr UINT8 I8042_STATUS_OUTPUT_FULL = 0x01;
inline constexpr UINT8 I8042_STATUS_INPUT_FULL = 0x02;
inline constexpr UINT8 I8042_WRITE_KEYBOARD_OUTPUT = 0xD2;
inline constexpr UINT8 SCAN_CODE_SET_1_SPACE = 0x39;

// Each wait stalls this long between two status reads, and gives up after
// this many stalls (about two seconds).
inline constexpr UINTN I8042_POLL_STALL_MICROSECONDS = 15;
inline constexpr UINTN I8042_POLL_LIMIT = 0x20000;

// Waits for the output buffer to drain, then writes the "write keyboard
// output buffer" command. EFI_TIMEOUT, and no command, when it never drains.
EFI_STATUS WriteKeyboardOutputCommand();

// Waits for the input buffer to drain, then writes the Space bar's make code
// as the command's data byte. EFI_TIMEOUT, and no byte, when it never drains.
EFI_STATUS WriteSpaceMakeCode();

// Both steps; the second runs even when the first timed out, and the boot
// that follows is attempted whatever they answered.
VOID InjectSpaceKey();
