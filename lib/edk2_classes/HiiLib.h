// HII helpers with EDK II's names and signatures, on top of the HII database
// and HII string protocols (UEFI 2.10, chapters 33-34).
#pragma once

#include "HiiPackages.h"
#include "Protocol/HiiDatabase.h"
#include "Protocol/HiiString.h"
#include "Uefi.h"

// Located by the library constructor; NULL while the firmware has not
// installed them. The helpers below locate a missing one again on use.
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_STRING_PROTOCOL *gHiiString;

// Registers one package list built from package arrays, each in the form
// "UINT32 size of the array (these four bytes included), then packages back
// to back", the list of arrays closed by NULL. The size words are dropped,
// the packages are copied behind an EFI_HII_PACKAGE_LIST_HEADER carrying
// PackageListGuid, and an END package closes the list. Returns the new
// handle, or NULL when there is nothing to register or the database refuses.
EFI_HII_HANDLE HiiAddPackages(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...);

VOID HiiRemovePackages(EFI_HII_HANDLE HiiHandle);

// The handles of all package lists registered under PackageListGuid (all
// package lists when it is NULL), in the database's order, as a pool array
// closed by a NULL handle; NULL when there is none.
EFI_HII_HANDLE *HiiGetHiiHandles(const EFI_GUID *PackageListGuid);

// The first package list registered under PackageListGuid, in the
// database's order, or NULL. The database tells a list's GUID only by
// exporting the whole list, so the lists are exported one at a time and the
// search stops at the first match: none behind it is copied, where
// HiiGetHiiHandles exports every list.
EFI_HII_HANDLE HiiFindPackageList(const EFI_GUID *PackageListGuid);

// The ';'-separated RFC 4646 languages of a package list, as a pool string.
CHAR8 *HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle);

// The string StringId of a package list as a pool string, or NULL. The
// language is the best match (GetBestLanguage) among the package list's
// languages for, in turn: Language when given, the platform language
// (PlatformLang, read at every call), and the package list's first
// language. NULL when the chosen language has no text for StringId.
EFI_STRING HiiGetString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language);
