// The StartupMenuExtension records that other drivers contribute.
#pragma once

#include "Uefi.h"
#include "HiiPackages.h"
#include "StartupMenuExtension.h"

// Locates the record of every extension GUID, in lookup order, into the
// application state; a GUID without a record leaves its slot NULL. The
// package list of each record's provider is looked for at once.
VOID LocateStartupMenuExtensions();

// The first package list registered under PackageListGuid, found once per
// run: a provider keeps its package list registered until boot services end,
// so the handle found serves every later menu build, and a menu build
// exports no package list (the database tells a list's GUID only by
// exporting it whole). A GUID with no list yet is looked for again at the
// next call. NULL when there is none.
EFI_HII_HANDLE ExtensionPackageList(const EFI_GUID *PackageListGuid);

// The record behind selection code Code (0xF4 to 0xF8), or NULL.
StartupMenuExtension *FindStartupMenuExtension(UINT16 Code);
