// The StartupMenuExtension records that other drivers contribute.
#pragma once

#include "Uefi.h"
#include "StartupMenuExtension.h"

// Locates the record of every extension GUID, in lookup order, into the
// application state; a GUID without a record leaves its slot NULL.
VOID LocateStartupMenuExtensions();

// The record behind selection code Code (0xF4 to 0xF8), or NULL.
StartupMenuExtension *FindStartupMenuExtension(UINT16 Code);
