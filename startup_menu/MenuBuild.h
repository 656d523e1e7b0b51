// Building the Startup Menu: which entries are offered, in which order, with
// which hot keys.
#pragma once

#include "Protocol/MenuDisplayProtocol.h"
#include "Uefi.h"
#include "image/StringLookup.h"

// Appends an entry whose text is StringId of the first package list
// registered under PackageListGuid (found once per run: ExtensionPackageList).
// EFI_INVALID_PARAMETER for a NULL List, Count or PackageListGuid or an
// occupied free slot; EFI_OUT_OF_RESOURCES when MENU_ENTRY_LIST_CAPACITY
// entries are in use or the pool is exhausted; EFI_NOT_FOUND when there is
// no text. On failure the slot is left NULL.
EFI_STATUS AddMenuEntry(MenuEntry **List, UINTN *Count, EFI_STRING_ID StringId, UINT64 Code,
                        const EFI_GUID *PackageListGuid);

// The same with the text of StringProviderProtocol index ProviderIndex.
EFI_STATUS AddProviderMenuEntry(MenuEntry **List, UINTN *Count, UINT32 ProviderIndex, UINT64 Code);

// Releases every entry and its text in the usable slots and sets them NULL.
VOID FreeMenuEntries(MenuEntry **List);

// PcdStartupMenuNoSetup, read anew at every call.
BOOLEAN StartupMenuNoSetup();

// Appends the candidates of the Startup Menu to the entries of the
// application state, starting at its current entry count. A candidate whose
// text is missing or that does not fit is left out; the next candidate takes
// its slot and hot key.
VOID BuildStartupMenu();
