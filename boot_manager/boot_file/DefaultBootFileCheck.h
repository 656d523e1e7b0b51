// The checks a removable medium's default boot file must pass before the
// boot manager falls back to it: the file must be a PE32/PE32+ image built
// for this machine (x64, or EFI byte code) as an EFI application. A medium
// prepared for another machine (an IA-32 stick, an ARM image) carries a file
// of the same name; booting it would only fail later, inside LoadImage, and
// hide a medium further down the list that would have booted.
//
// The check reads the file through a callback, so that it is tested and
// fuzzed without a file system. It never asks for bytes outside the file and
// never trusts more bytes than a read returned.
#pragma once

#include "Uefi.h"

// alignas(CHAR16) as the names in VendorVariables.h.
alignas(CHAR16) inline constexpr CHAR16 DEFAULT_BOOT_FILE_NAME[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

// Reads up to *Size bytes at Offset into Buffer; *Size returns the bytes read
// (fewer at the end of the file).
typedef EFI_STATUS (*DEFAULT_BOOT_FILE_READ)(VOID *Context, UINT64 Offset, UINTN *Size, VOID *Buffer);

// EFI_SUCCESS: a PE image for this machine and an EFI application.
// EFI_LOAD_ERROR: not a PE image (no "MZ" header, a PE header offset at or
// past FileSize, no PE signature or optional-header magic, or a file too
// short to hold them). EFI_UNSUPPORTED: a PE image of another machine type or
// subsystem. A failing read is returned as it is.
EFI_STATUS CheckDefaultBootFile(DEFAULT_BOOT_FILE_READ Read, VOID *Context, UINT64 FileSize);
