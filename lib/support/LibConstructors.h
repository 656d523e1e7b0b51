// The per-class parts of the library constructor, run by LibraryConstructor
// after gST, gBS and gRT are recorded. Each also drops what an earlier run
// cached, because host tests run the constructor again for every simulated
// machine. Private to the library.
#pragma once

#include "Uefi.h"

VOID DxeServicesTableLibConstructor(EFI_SYSTEM_TABLE *SystemTable);
VOID HobLibConstructor(EFI_SYSTEM_TABLE *SystemTable);
VOID HiiLibConstructor();
VOID IoLibConstructor(EFI_SYSTEM_TABLE *SystemTable);
VOID PcdLibConstructor();
VOID ReportStatusCodeLibConstructor();

// TRUE when both HII protocols are located (locating a missing one again).
BOOLEAN HiiProtocolsReady();
