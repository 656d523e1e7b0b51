// Whether a file system holds a file: the recovery search and the pre-boot
// authentication search both only ask whether a file opens, and close it at
// once.
#pragma once

#include "Uefi.h"

// TRUE when one of the Count paths (relative to the volume's root, without a
// leading backslash) opens read-only on the simple file system of Handle,
// tried in order. The root and the file are closed again.
BOOLEAN VolumeHoldsFile(EFI_HANDLE Handle, const CHAR16 *const *Paths, UINTN Count);
