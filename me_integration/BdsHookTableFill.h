// Tarvik's part of the platform boot manager's BdsHookTable, written once
// during the image's library initialisation, before the entry point proper.
#pragma once

#include "Uefi.h"

// Locates BdsHookTable and stores Tarvik's device paths, lists and hooks in
// it; without the table nothing is written.
VOID FillBdsHookTable();
