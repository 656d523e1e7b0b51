// Legacy (BBS) boot options. On a platform with a Compatibility Support
// Module every device the legacy BIOS can boot has an entry in its BBS table;
// the library keeps one Boot#### for each bootable entry:
//
//   FilePath      BBS node (device type, status flags, ASCII description),
//                 then the device's UEFI hardware path, then the end node
//   OptionalData  the UINT16 BbsIndex, the entry's position in the table
//   VendorFlags   DeviceClass 8 for a CD-ROM entry, 16 for any other
//
// The option refresh calls RefreshLegacyBootOptions at its end; it creates
// options for new entries, renumbers and renames existing ones and deletes
// stale ones, keeping BootOrder and OQ_LegacyBootOrder in step.
#pragma once

#include "Protocol/LegacyBios.h"
#include "options/LoadOptions.h"

// The longest description a legacy option is created with, and the buffer
// (in bytes) its text is formatted into.
#define LEGACY_OPTION_DESCRIPTION_LENGTH 60
#define LEGACY_OPTION_DESCRIPTION_SIZE ((LEGACY_OPTION_DESCRIPTION_LENGTH + 1) * sizeof(CHAR16))

// ---- The operations each image registers --------------------------------------

// Rebuilds the legacy options from the BBS table. Called by the option
// refresh at its end; its status is passed on.
typedef EFI_STATUS (*LEGACY_REFRESH_OPERATION)();

// Set once by the image's entry point (to RefreshLegacyBootOptions) after its
// other initialisation and never changed; NULL until then. Penlow registers it
// too but never runs an option refresh.
extern LEGACY_REFRESH_OPERATION LegacyRefreshHook;

// Registers the library's legacy operations with this image's copy of it:
// LegacyRefreshHook = RefreshLegacyBootOptions and LegacyBootHook =
// BootLegacyOption. Each image's entry point calls it once, after its other
// initialisation.
VOID RegisterLegacyBootOperations();

// ---- The refresh ----------------------------------------------------------------

// The LocateProtocol error when no legacy BIOS is installed and the GetBbsInfo
// error when the table cannot be read (nothing changes then); the error of a
// pass that could not store what it decided, or EFI_OUT_OF_RESOURCES, which
// end the refresh before it deletes or adds anything on a wrong view (the
// next refresh starts again); otherwise EFI_NOT_FOUND when no BBS entry
// yielded a candidate option and EFI_SUCCESS when one did.
EFI_STATUS RefreshLegacyBootOptions();

// Builds the legacy option of the BBS entry at BbsIndex into *Option (which the
// caller releases with FreeBootOptionEntry). EFI_INVALID_PARAMETER for NULL
// arguments or when the device's hardware path is not found,
// EFI_OUT_OF_RESOURCES when the pool runs out; *Option is written only on
// success.
EFI_STATUS BuildLegacyBootOption(BootOptionEntry *Option, const BBS_TABLE *Entry, UINT16 BbsIndex);

// The entry's text into Buffer (BufferSize bytes, always NUL-terminated when
// it holds a character): the manufacturer string, ": " and the description
// string read from the legacy region, or the device type's name when the entry
// names no string. An address whose string cannot be read from the legacy
// region (below 1 MiB) counts as no string.
VOID GetBbsDescription(const BBS_TABLE *Entry, UINTN BufferSize, CHAR16 *Buffer);

// Deletes Boot#### of Number, takes the first Number out of the caller's
// BootOrder copy (*BootOrderSize in bytes, lowered by 2 when it was listed; the
// caller writes BootOrder) and out of OQ_LegacyBootOrder. Returns the status
// of deleting Boot####.
EFI_STATUS DeleteLegacyOption(UINT16 Number, UINT16 *BootOrder, UINTN *BootOrderSize);
