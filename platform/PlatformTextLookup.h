// The platform's own texts (strings/PlatformTexts.uni), registered with the
// HII database on first use and looked up in the platform language.
#pragma once

#include "HiiPackages.h"

// The package list's handle; NULL when the database refuses it.
EFI_HII_HANDLE PlatformTextsHandle();
// Text StringId in the platform language, else in en-US, as a pool string;
// NULL when there is none.
CHAR16 *PlatformText(UINT16 StringId);
VOID RemovePlatformTexts();
