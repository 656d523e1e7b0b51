// The boot-order filter of the pre-boot authentication product: before a
// disk-based option boots, the product's application may ask the user to
// authenticate, start the recovery boot or open the Boot Menu.
#pragma once

#include "Uefi.h"

// Announces the filter support and, when the product is set up, runs its
// application and acts on the result. Returns when the boot routine may go on
// with the option it was about to boot.
VOID RunPreBootAuthentication();

// TRUE when a file system holds the product's application
// ("EFI\Winmagic\wmsinit64.efi"); the first one that does ends the search.
BOOLEAN FindPreBootAuthApplication();

// Tells the user, in a dialog that waits for Enter, that the application
// reported an error (Code 0xFF0F) or, for any other Code, that it cannot be
// found. Registers the pre-boot authentication strings under the image's
// caller identifier at every call; shown after the display bracket of the
// launch, without one of its own.
VOID ShowPreBootAuthError(EFI_STATUS Code);
