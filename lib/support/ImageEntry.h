// Image start-up. The entry symbol runs the library constructor, then the
// image's own constructor, then the entry point proper:
//
//   OQ_IMAGE_ENTRY(PenlowConstructor, PenlowEntry)
//
// A constructor may be NULL. A failing library or image constructor ends the
// image with its status before the entry point runs.
#pragma once

#include "Uefi.h"

typedef EFI_STATUS (*OQ_IMAGE_CONSTRUCTOR)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Records gImageHandle, gST, gBS, gRT, the DXE services table and the HOB
// list, and locates the HII protocols. Host tests call it directly to set up
// the library for code linked into the test program.
EFI_STATUS EFIAPI LibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS RunImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, OQ_IMAGE_CONSTRUCTOR Constructor,
                    EFI_IMAGE_ENTRY_POINT Entry);

#define OQ_IMAGE_ENTRY(Constructor, Entry)                                                                   \
  EFI_IMAGE_EXPORT EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) { \
    return RunImage(ImageHandle, SystemTable, Constructor, Entry);                                          \
  }
