// Legacy (BBS) boots. The boot routine hands every option whose path begins
// with a BBS node to the legacy boot operation that the image's entry point
// registered; an image without one cannot boot legacy options.
#pragma once

#include "options/LoadOptions.h"

// Boots a BBS option through the legacy BIOS and leaves the result in the
// entry's BootStatus.
typedef VOID (*LEGACY_BOOT_OPERATION)(BootOptionEntry *Entry);

// Set once by the image's entry point (to BootLegacyOption) after its other
// initialisation and never changed; NULL until then.
extern LEGACY_BOOT_OPERATION LegacyBootHook;

// The library's legacy boot operation: rewrites the BBS priorities so that
// the entry's device boots first and calls the legacy BIOS's LegacyBoot.
VOID BootLegacyOption(BootOptionEntry *Entry);
