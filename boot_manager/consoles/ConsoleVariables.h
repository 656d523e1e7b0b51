// The UEFI console variables (UEFI 2.10, section 3.3), updated one device
// path at a time: Tarvik's boot-manager hooks put the USB keyboard into ConIn
// and add or remove the Serial-over-LAN terminal in ConIn, ConOut and
// ErrOut. Tarvik's.
#pragma once

#include "Uefi.h"

// The console variables by index, all under EFI_GLOBAL_VARIABLE.
enum : UINTN {
  ConsoleConIn = 0,      // written with attributes 7
  ConsoleConOut = 1,     // 7
  ConsoleErrOut = 2,     // 7
  ConsoleConInDev = 3,   // 6, not NON_VOLATILE
  ConsoleConOutDev = 4,  // 6
  ConsoleErrOutDev = 5,  // 6
  ConsoleVariableCount = 6,
};

// Removes from the variable every instance that agrees with Remove (over the
// shorter of the two, end nodes excluded), then adds Add as its last
// instance unless it is already there byte for byte (agreeing instances go
// first). Either path may be NULL. The variable is written even when nothing
// changed, and deleted when no instance is left.
//
// EFI_INVALID_PARAMETER for an index above 5 or an empty or invalid path;
// EFI_UNSUPPORTED when Add and Remove are the same pointer (both NULL
// included), before anything is read. A variable that cannot be read (other
// than not existing) is left alone with the read's status; one that is not a
// well-formed multi-instance path is left alone too, with
// EFI_VOLUME_CORRUPTED: no instance of it can be told apart from the damage,
// and a rewrite would lose the user's console wherever a lenient reader still
// finds one. EFI_NOT_FOUND when there is nothing to delete; otherwise the
// SetVariable status.
EFI_STATUS UpdateConsoleVariable(UINTN Index, EFI_DEVICE_PATH_PROTOCOL *Add, EFI_DEVICE_PATH_PROTOCOL *Remove);
