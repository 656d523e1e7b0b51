// The console-input backup (Tarvik): a caller replaces the UEFI ConIn
// variable for a while and puts the user's value back later. The state lives
// in two variables under the caller's vendor GUID, so a modification survives
// a reset until a restoring call runs:
//   ConInModify  one byte 0x01 while a modification is in force;
//   ConInBackup  the value ConIn had before it.
#pragma once

#include "Uefi.h"

// Replaces the path and size it is given with the modified ConIn: a new pool
// buffer (which the backup releases) or NULL with size 0 to leave no console
// input. It must not release the buffer it was given.
typedef VOID (*CON_IN_MODIFY)(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size);

// With Modify: saves ConIn and writes the modified value, unless a
// modification is already in force. With NULL: puts the saved value back and
// ends the modification, if one is in force. Write results are not acted on.
VOID BackupAndModifyConIn(const EFI_GUID *VendorGuid, CON_IN_MODIFY Modify);

// Keeps a modification in force although others write ConIn between calls
// (components that add their consoles to it at every boot): while a
// modification made under VendorGuid is in force, ConIn is written again
// with Modify's value of what it holds now, if that differs; ConInBackup
// keeps the value from before the modification. Nothing happens without a
// modification in force, or when ConIn or the marker cannot be read.
VOID ReapplyConInModification(const EFI_GUID *VendorGuid, CON_IN_MODIFY Modify);
