// Penlow's main flow: start-up, the menu loop and the teardown, over the
// application state of StartupMenuState.h.
#pragma once

#include "StartupMenuState.h"
#include "Uefi.h"

// The whole run of one start: start-up, menu loop, teardown. Always
// EFI_SUCCESS, so the image that started Penlow goes on booting.
EFI_STATUS StartupMenuEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Start-up in its fixed order. FALSE when a required protocol is missing or
// the menu lists cannot be allocated; the caller then goes to the teardown.
BOOLEAN StartupMenuStart();

// Shows the menu and carries out selections until one leaves the menu.
VOID StartupMenuMain();

// Releases the lists and removes Penlow's package list. The extension records
// belong to their providers and are left alone.
VOID StartupMenuTeardown();
