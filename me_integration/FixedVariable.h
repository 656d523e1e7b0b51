// Variables of other components that Tarvik reads into a record of a fixed
// size (MeBiosExtensionSetup, MeOptions).
#pragma once

#include "Uefi.h"

// Reads the variable into Buffer, which is zero-filled first, so bytes that a
// shorter variable lacks read as zero. A variable larger than Size does not
// fit and is not read at all (EFI_BUFFER_TOO_SMALL); on any failure Buffer
// is left zero, never partly written.
EFI_STATUS ReadFixedSizeVariable(const CHAR16 *Name, const EFI_GUID *Guid, VOID *Buffer, UINTN Size);
