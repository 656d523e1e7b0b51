// The multi-instance device paths of the console variables (ConIn, ConOut,
// ErrOut and their Dev forms), edited as bytes: instances separated by
// end-instance nodes, the last one closed by the end of the whole path. The
// instances are walked with the walk of the HDDP cache (HddpCache.h), which
// has the same form, and removed by the same rule: an instance goes when it
// agrees with the path over the shorter of the two lengths, end nodes
// excluded, so a console named by a longer or a shorter path of the same
// device goes too.
//
// Pure functions, so the host fuzzes them directly. A stored console
// variable is outside data: it is edited only once it passed
// ConsolePathIsWalkable, and every read is bounded by its size again.
#pragma once

#include "Uefi.h"

// TRUE when Data is a multi-instance device path of exactly Size bytes.
BOOLEAN ConsolePathIsWalkable(const VOID *Data, UINTN Size);

// The bytes of Path's first instance without its end node (a path in
// trusted memory); 0 for NULL or an invalid path.
UINTN ConsoleInstanceLength(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Bytes EditConsolePath may write for an old value of OldSize bytes and an
// added instance of AddLength bytes; 0 when that does not fit in UINTN.
UINTN ConsoleEditBound(UINTN OldSize, UINTN AddLength);

// Writes into Out the console value Old (OldSize bytes, walkable, or 0 bytes
// for a variable that does not exist) edited as follows, and returns its
// size (0 when no instance is left):
//   - with Remove (RemoveLength bytes of nodes, no end node), every instance
//     that agrees with it is left out;
//   - with Add, unless what is left holds an instance equal to Add byte for
//     byte, every instance that agrees with Add is left out and Add is
//     appended as the last instance.
// Empty instances are not kept. Returns 0 as well when an argument is
// invalid or Out (OutSize bytes) is smaller than ConsoleEditBound; *Valid
// tells the two apart.
UINTN EditConsolePath(const VOID *Old, UINTN OldSize, const VOID *Remove, UINTN RemoveLength, const VOID *Add,
                      UINTN AddLength, VOID *Out, UINTN OutSize, BOOLEAN *Valid);
