// Text lookups in HII string packages, shared by Penlow, Tarvik and the boot
// manager library. Every text is fetched at the moment it is shown, in the
// platform language of that moment, so a language change shows up at the
// next lookup without any cache to invalidate.
//
// Each lookup returns a NUL-terminated pool text that the caller releases,
// or NULL; a failed lookup never produces an error text.
#pragma once

#include "Uefi.h"
#include "HiiLib.h"

// The text in the platform language (PlatformLang, matched by HiiGetString);
// when that language has no text for StringId, the en-US text. Packages may
// carry a string in en-US only (Tarvik's CIRA/MEBx entries do), so the second
// lookup is what keeps such entries visible in every language.
EFI_STRING GetStringWithFallback(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);

// The same lookup in the first package list registered under
// PackageListGuid, in the HII database's order.
EFI_STRING GetPackageString(const EFI_GUID *PackageListGuid, EFI_STRING_ID StringId);
